// Ranking the root moves with the tablebases before a search starts.
#pragma once

#include "board/position.h"
#include "search/search_types.h"

// Each sets tb_rank and tb_score of every root move; false when a probe
// failed (the ranks are then meaningless).
bool root_rank_dtz(Position& pos, RootMoves& moves);
bool root_rank_wdl(Position& pos, RootMoves& moves);

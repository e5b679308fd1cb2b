// Ranking the root moves with the tablebases before a search starts.
#pragma once

#include "board/position.h"
#include "search/search_types.h"

// Each sets tb_rank and tb_score of the root moves; false when a probe failed
// (the moves handled so far keep what was written). Both leave the position
// as they found it.
bool tb_rank_root_dtz(Position& pos, RootMoves& moves);
bool tb_rank_root_wdl(Position& pos, RootMoves& moves);

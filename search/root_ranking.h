// Ranking the root moves with the tablebases before a search starts: the
// step of launch_search and the two rankers it calls.
#pragma once

#include "board/position.h"
#include "search/search_settings.h"
#include "search/search_types.h"

// The root ranking step: ranks a non-empty root list with the tablebases
// when they cover the position, and returns how the search is to probe them,
// from the search's settings.
TablebaseLimits rank_root_moves(Position& pos, RootMoves& moves, const SearchSettings& settings);

// Each sets tb_rank and tb_score of the root moves under the fifty-move rule
// or without it ("Syzygy50MoveRule"); false when a probe failed (the moves
// handled so far keep what was written). Both leave the position as they
// found it.
bool tb_rank_root_dtz(Position& pos, RootMoves& moves, bool fifty_move_rule);
bool tb_rank_root_wdl(Position& pos, RootMoves& moves, bool fifty_move_rule);

// The rules behind the rankers, on their own for the cases real tables
// cannot show. dtz is the distance of the position after the move for the
// side that played it (positive: it wins), c50 the root's halfmove clock.
int tb_dtz_rank(int dtz, int c50, bool repetition);
Value tb_dtz_score(int rank, bool fifty_move_rule);
// The rank and score of a move whose resulting position is worth wdl to the
// side that played it.
void tb_wdl_rank(int wdl, bool fifty_move_rule, int& rank, Value& score);

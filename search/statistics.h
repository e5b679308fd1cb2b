// How the search teaches the thread's history tables: the quiet best-move
// update with killers and counter moves, the continuation (move pair)
// updates, capture history, and the "Vielfalt" randomisation.
#pragma once

#include "board/position.h"
#include "search/search_rules.h"
#include "search/search_types.h"

// Bonus for a move that proved itself at depth d; 0 beyond the bonus depth.
constexpr int history_bonus(Depth d) {
  return d > HistoryBonusMaxDepth
             ? 0
             : HistoryBonusPerPlySquared * d * d + HistoryBonusPerPly * d - HistoryBonusOffset;
}

// The (piece, destination) entries of the slices 1, 2, 4 and 6 plies back,
// wherever a real move was made there.
void update_pair_histories(SearchStackEntry* ss, Piece pc, Square to, int bonus);

// A quiet move that became best (or cut off): killers, quiet history, pair
// histories and counter move; the other quiets searched are penalised.
void update_move_statistics(const Position& pos, SearchStackEntry* ss, Move move,
                            const Move* quiets, int count, int bonus);

// Quiet history and pair histories of one quiet move, in either direction.
void update_quiet_histories(const Position& pos, SearchStackEntry* ss, Move move, int bonus);

// Capture history of a capture or promotion before it is made; en passant
// and plain promotions count as taking nothing.
void update_capture_history(const Position& pos, Move move, int bonus);

// The parent's move as judged by this node: piece now on its destination.
void update_previous_move(const Position& pos, SearchStackEntry* ss, int bonus);

// "Vielfalt": a random bonus of 0..V for a value that is not clearly losing.
Value diversify(Value best_value, int diversity);

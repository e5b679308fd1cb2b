// What the two halves of an alpha-beta node share: the values the node steps
// prepare for the move loop, and the small helpers both halves use.
#pragma once

#include <algorithm>

#include "board/position.h"
#include "search/search_tables.h"
#include "search/search_types.h"
#include "search/thread.h"
#include "tt/transposition_table.h"

// Draws away from the horizon score +1 or -1 by node-count parity, so that
// the search does not settle on one drawing line.
inline Value draw_score(Depth depth, const Thread* thread) {
  if (depth < 4) return DrawValue;
  return 2 * static_cast<Value>(thread->nodes.load(std::memory_order_relaxed) & 1) - 1;
}

// Whether a stored bound holds the table value on the side of the limit that
// a cutoff against it needs.
inline bool bound_allows(Bound bound, Value tt_value, Value limit) {
  return bound & (tt_value >= limit ? BoundLower : BoundUpper);
}

// Whether a stored bound makes the table value a better estimate than the
// static evaluation.
inline bool bound_refines(Bound bound, Value tt_value, Value eval) {
  return bound & (tt_value > eval ? BoundLower : BoundUpper);
}

// Late-move reduction in plies for the move count at this depth.
template <NodeKind Kind>
inline Depth reduction(bool improving, Depth depth, int move_count) {
  int32_t p = ReductionTable[std::min(depth, 63)] * ReductionTable[std::min(move_count, 63)];
  return (p / 1024 + 512) / 1024 + (p > 1049599 && !improving) - (Kind == PV);
}

// The continuation-history slices the move selector reads: 1, 2, 4 and 6
// plies back (the slots for 3 and 5 stay empty).
struct ContinuationSlices {
  const PieceSquareHistory* slice[6];
  explicit ContinuationSlices(const SearchStackEntry* ss)
      : slice{(ss - 1)->continuation_history,
              (ss - 2)->continuation_history,
              nullptr,
              (ss - 4)->continuation_history,
              nullptr,
              (ss - 6)->continuation_history} {}
};

// The moved piece's square on the mover's fifth rank or beyond.
inline bool is_advanced_pawn_move(const Position& pos, Move m) {
  return type_of(pos.moved_piece(m)) == Pawn &&
         relative_rank_of(pos.side_to_move(), from_square(m)) >= 4;
}

// The child's line behind this move; a missing child line counts as empty.
inline void update_pv(Move* pv, Move move, const Move* child_pv) {
  *pv++ = move;
  if (child_pv)
    while (*child_pv != NoMove) *pv++ = *child_pv++;
  *pv = NoMove;
}

// The parent's move was its first or its killer and took nothing: a
// refutation here says the parent chose badly.
inline bool parent_move_refuted_early(const Position& pos, const SearchStackEntry* ss) {
  return ((ss - 1)->move_count == 1 || (ss - 1)->current_move == (ss - 1)->killers[0]) &&
         !pos.taken_piece();
}

inline PieceSquareHistory* empty_slice(Thread* thread) {
  return &thread->continuation_history[NoPiece][SqA1];
}

// Handed from the node steps to the move loop.
struct NodeFrame {
  Key key;
  HashEntry* tte;
  bool tt_hit;
  bool tt_pv;
  bool in_check;
  bool improving;
  bool cut_node;
  Move tt_move;
  Move excluded_move;
  Value tt_value;
  Value alpha;
  Value beta;
  Value best_value;
  Value max_value;
  // The evaluation stored with the result: before the history adjustment.
  Value unadjusted_eval;
  Depth depth;
  Square prev_sq;
};

// Part two of alpha_beta: the moves of the node and its end-of-node updates.
template <NodeKind Kind>
Value search_moves(Position& pos, SearchStackEntry* ss, NodeFrame& node);

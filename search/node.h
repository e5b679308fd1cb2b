// What the two halves of an alpha-beta node share: the values the node steps
// prepare for the move loop, and the small helpers both halves use.
#pragma once

#include <algorithm>

#include "board/position.h"
#include "search/search_rules.h"
#include "search/search_tables.h"
#include "search/search_types.h"
#include "search/thread.h"
#include "tt/transposition_table.h"

// Draws away from the horizon score +1 or -1 by node-count parity, so that
// the search does not settle on one drawing line.
inline Value draw_score(Depth depth, const Thread* thread) {
  if (depth < VariedDrawMinDepth) return DrawValue;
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
  int32_t p = ReductionTable[std::min(depth, ReductionTableLast)] *
              ReductionTable[std::min(move_count, ReductionTableLast)];
  return (p / ReductionScale + ReductionScale / 2) / ReductionScale +
         (p > DeepReductionProduct && !improving) - (Kind == PV);
}

// The continuation-history slices the move selector reads: slice[k - 1] is
// the one k plies back, for k = 1, 2, 4 and 6 (the slots for 3 and 5 stay
// empty).
struct ContinuationSlices {
  const PieceSquareHistory* slice[6];
  explicit ContinuationSlices(const SearchStackEntry* ss)
      : slice{(ss - 1)->continuation_history,
              (ss - 2)->continuation_history,
              nullptr,
              (ss - 4)->continuation_history,
              nullptr,
              (ss - 6)->continuation_history} {}
  const PieceSquareHistory& plies_back(int k) const { return *slice[k - 1]; }
};

// The moved piece's square on the mover's fifth rank or beyond.
inline bool is_advanced_pawn_move(const Position& pos, Move m) {
  return type_of(pos.moved_piece(m)) == Pawn &&
         relative_rank_of(pos.side_to_move(), from_square(m)) >= AdvancedPawnRank;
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

// The one home of a node's values from its entry to its end: the window and
// depth as the node steps narrow them, the table's answer and the
// evaluations. alpha_beta fills it on entry and the move loop goes on with it.
struct NodeFrame {
  Value alpha;
  Value beta;
  Depth depth;
  bool cut_node;
  bool in_check;
  bool tt_hit;
  bool tt_pv;
  bool improving;
  Key key;
  HashEntry* tte;
  Move tt_move;
  Move excluded_move;
  Value tt_value;
  Value best_value;
  Value max_value;
  // The evaluation the pruning rules judge by: the static one, refined by
  // the table's bound.
  Value eval;
  // The evaluation stored with the result: before the history adjustment.
  Value unadjusted_eval;
  Square prev_sq;
};

// Part two of alpha_beta: the moves of the node and its end-of-node updates.
template <NodeKind Kind>
Value move_loop(Position& pos, SearchStackEntry* ss, NodeFrame& node);

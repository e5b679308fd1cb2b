// What the two halves of an alpha-beta node share, and what the quiescence
// search shares with them: the values the node steps prepare for the move
// loop, the table probe, the evaluation of a table hit, and the small
// helpers. The constants they all go by are in search_rules.h.
#pragma once

#include <algorithm>

#include "board/position.h"
#include "eval/evaluate.h"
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

// What the table knows of a node, alpha-beta or quiescence: the entry for
// its key, and on a hit the stored value (seen from this ply) and move.
struct TableProbe {
  Key key;
  HashEntry* tte;
  Move tt_move;
  Value tt_value;
  bool tt_hit;
};

// Transposition table: the entry for the probe's key, its value and its move.
inline void probe_table(const SearchStackEntry* ss, TableProbe& t) {
  t.tte = TT.probe(t.key, t.tt_hit);
  t.tt_value = t.tt_hit ? from_stored_value(t.tte->value(), ss->ply) : NoValue;
  t.tt_move = t.tt_hit ? t.tte->move() : NoMove;
}

// Transposition cutoff: whether the entry is deep enough for this depth and
// its bound holds its value on the side of beta the cutoff needs.
inline bool table_cuts_off(const TableProbe& t, Depth depth, Value beta) {
  return t.tt_hit && t.tte->depth() >= depth && t.tt_value != NoValue &&
         bound_allows(t.tte->bound(), t.tt_value, beta);
}

// Static evaluation on a table hit (the stand pat of the quiescence search):
// the stored one, or a fresh one where the entry holds none, goes to the
// stack entry; the result is that, or the table value where the stored
// bound makes it the better estimate.
inline Value evaluate_from_table(Position& pos, SearchStackEntry* ss, const TableProbe& t) {
  Value stored = t.tte->eval();
  Value static_eval = ss->static_eval = stored == NoValue ? evaluate(pos) : stored;
  return t.tt_value != NoValue && bound_refines(t.tte->bound(), t.tt_value, static_eval)
             ? t.tt_value
             : static_eval;
}

// Static evaluation after a null move: the parent's, negated, plus the tempo.
inline Value evaluate_after_null_move(const SearchStackEntry* ss) {
  return NullMoveTempo - (ss - 1)->static_eval;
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

// The one home of a node's values from its entry to its end: the table's
// answer, the window and depth as the node steps narrow them, and the
// evaluations. alpha_beta fills it on entry and the move loop goes on with it.
struct NodeFrame : TableProbe {
  Value alpha;
  Value beta;
  Depth depth;
  bool cut_node;
  bool in_check;
  bool tt_pv;
  bool improving;
  Move excluded_move;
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

// The horizon search: captures (and at its first ply quiet checks; in check
// every evasion) until the position is quiet, with the static evaluation as
// the stand-pat score.
#include <algorithm>

#include "board/move_selector.h"
#include "board/piece_values.h"
#include "eval/evaluate.h"
#include "search/node.h"
#include "search/search_request.h"
#include "search/statistics.h"

namespace {

// A quiet-looking capture that cannot lift the score to alpha even with the
// victim's whole value: skip it, but let the bound it gives stand. A move
// kept because its exchange gains material is marked as winning it.
inline bool futility_skips(const Position& pos, Move m, Value futility_base, Value alpha,
                           Value& best_value, bool& gains_material) {
  Value futility_value = futility_base + PieceValueTable[EndGame][pos.piece_on(to_square(m))];
  if (futility_value <= alpha) {
    best_value = std::max(best_value, futility_value);
    return true;
  }
  if (futility_base <= alpha) {
    if (!pos.see_at_least(m, 1)) {
      best_value = std::max(best_value, futility_base);
      return true;
    }
    gains_material = true;
  }
  return false;
}

}  // namespace

template <NodeKind Kind>
Value quiescence(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth) {
  constexpr bool PvNode = Kind == PV;
  Thread* thread = pos.owner_thread();
  Move pv[SearchPlyLimit + 1];
  Value old_alpha = alpha;
  if (PvNode) {
    (ss + 1)->pv = pv;
    ss->pv[0] = NoMove;
  }

  // Initialise: no move yet, the next ply and the check.
  ss->current_move = NoMove;
  ss->continuation_history = empty_slice(thread);
  (ss + 1)->ply = ss->ply + 1;
  const bool in_check = pos.checkers() != 0;

  // Immediate returns: repetitions score exactly 0 here, not the varied
  // draw of the main search.
  if (pos.is_draw(ss->ply) || ss->ply >= SearchPlyLimit)
    return ss->ply >= SearchPlyLimit && !in_check ? evaluate(pos) : DrawValue;

  // Table depth: the first ply also searches checks, so its entries rank
  // above the rest.
  const Depth tt_depth = in_check || depth >= 0 ? DepthChecksPly : DepthCapturesOnly;

  // Transposition table, and its cutoff.
  TableProbe t;
  t.key = pos.key();
  probe_table(ss, t);
  const bool pv_hit = t.tt_hit && t.tte->is_pv();
  if (!PvNode && table_cuts_off(t, tt_depth, beta)) return t.tt_value;

  // Stand pat: the side to move may decline every capture.
  Value best_value, futility_base;
  if (in_check) {
    ss->static_eval = NoValue;
    best_value = futility_base = -InfiniteValue;
  } else {
    if (t.tt_hit)
      best_value = evaluate_from_table(pos, ss, t);
    else
      ss->static_eval = best_value =
          (ss - 1)->current_move == NullMove ? evaluate_after_null_move(ss) : evaluate(pos);
    if (best_value >= beta) {
      if (!t.tt_hit)
        t.tte->save(t.key, to_stored_value(best_value, ss->ply), false, BoundLower, DepthEvalOnly,
                    NoMove, ss->static_eval);
      return best_value;
    }
    if (PvNode && best_value > alpha) alpha = best_value;
    futility_base = best_value + QuiescenceFutilityMargin;
  }

  // The move selector: captures, at the first ply quiet checks too, and in
  // check every evasion.
  const ContinuationSlices continuation(ss);
  MoveSelector selector(pos, t.tt_move, depth, &thread->quiet_history, &thread->capture_history,
                        continuation.slice, to_square((ss - 1)->current_move));
  int move_count = 0;
  Move best_move = NoMove;

  Move m;
  while ((m = selector.next_candidate()) != NoMove) {
    // The child's cluster loads while the move is judged; fetched only once
    // the move had passed the tests below, it arrived too late to hide.
    TT.prefetch(pos.key_after_move(m));
    const bool gives_check = pos.move_gives_check(m);
    ++move_count;

    // Futility.
    bool gains_material = false;
    if (!in_check && !gives_check && futility_base > -KnownWinValue &&
        !is_advanced_pawn_move(pos, m) &&
        futility_skips(pos, m, futility_base, alpha, best_value, gains_material))
      continue;

    // Evasion pruning: once one evasion has been searched, quiet evasions
    // that lose material are not worth a look. An exchange that gains
    // material does not lose it.
    const bool evasion_prunable = in_check && (depth != 0 || move_count > EvasionsBeforePruning) &&
                                  best_value >= NoMatedScoreFloor && !pos.is_capture(m);
    if ((!in_check || evasion_prunable) && !gains_material && !pos.see_at_least(m, 0)) continue;

    // Legality: an illegal move does not count.
    if (!pos.is_legal(m)) {
      --move_count;
      continue;
    }

    // Search the move.
    ss->current_move = m;
    ss->continuation_history = &thread->continuation_history[pos.moved_piece(m)][to_square(m)];
    PositionState st;
    pos.make_move(m, st, gives_check);
    Value value = -quiescence<Kind>(pos, ss + 1, -beta, -alpha, depth - 1);
    pos.unmake_move(m);

    // Best value and best move; a fail high ends the loop.
    if (value > best_value) {
      best_value = value;
      if (value > alpha) {
        if (PvNode) update_pv(ss->pv, m, (ss + 1)->pv);
        best_move = m;
        if (value >= beta) break;
        alpha = value;
      }
    }
  }

  // Diversity ("Vielfalt"), before the mate test and the store.
  best_value = diversify(best_value, Request.switches.diversity);

  // Checkmate: in check without a legal evasion.
  if (in_check && best_value == -InfiniteValue) return mated_in(ss->ply);

  // Store.
  Bound bound = best_value >= beta                 ? BoundLower
                : PvNode && best_value > old_alpha ? BoundExact
                                                   : BoundUpper;
  t.tte->save(t.key, to_stored_value(best_value, ss->ply), pv_hit, bound, tt_depth, best_move,
              ss->static_eval);
  return best_value;
}

template Value quiescence<PV>(Position&, SearchStackEntry*, Value, Value, Depth);
template Value quiescence<NonPV>(Position&, SearchStackEntry*, Value, Value, Depth);

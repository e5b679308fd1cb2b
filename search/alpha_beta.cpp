// The alpha-beta node from entry to the move loop: draws and the horizon,
// the transposition table, tablebases, static evaluation and forward pruning.
#include <algorithm>
#include <cstdlib>

#include "board/move_selector.h"
#include "eval/evaluate.h"
#include "search/node.h"
#include "search/statistics.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "search/tune.h"
#include "syzygy/tbprobe.h"

namespace {

// Singular searches leave the excluded move out and keep their own entries:
// the key takes the move shifted into its upper half, sign-extended.
inline Key node_key(const Position& pos, Move excluded) {
  uint32_t shifted = static_cast<uint32_t>(excluded) << 16;
  return pos.key() ^ static_cast<Key>(static_cast<int64_t>(static_cast<int32_t>(shifted)));
}

inline void check_clock(Thread* thread) {
  MainThread* main = thread->as_main();
  if (main && --main->poll_countdown <= 0) poll_limits(*main);
}

// A table hit deep enough to end the node. Quiet moves behind the bound
// still teach the histories.
template <NodeKind Kind>
bool table_cutoff(const Position& pos, SearchStackEntry* ss, const NodeFrame& n) {
  if (!n.tt_hit || n.tte->depth() < n.depth || n.tt_value == NoValue ||
      !bound_allows(n.tte->bound(), n.tt_value, n.beta))
    return false;
  Move m = n.tt_move;
  if (!m) return true;
  if (n.tt_value >= n.beta) {
    if (!pos.is_capture_or_promotion(m))
      update_move_statistics(pos, ss, m, nullptr, 0, history_bonus(n.depth));
    if (parent_move_refuted_early(pos, ss))
      update_previous_move(pos, ss, -history_bonus(n.depth + 1));
  } else if (!pos.is_capture_or_promotion(m)) {
    update_quiet_histories(pos, ss, m, -history_bonus(n.depth));
  }
  return true;
}

// Win, loss or draw from the tablebases; true when the probe ends the node.
template <NodeKind Kind>
bool probe_tablebases(Position& pos, SearchStackEntry* ss, NodeFrame& n, Value& result) {
  int pieces = pos.total_count();
  if (pieces > tb_max_pieces || (pieces == tb_max_pieces && n.depth < tb_min_depth) ||
      pos.halfmove_clock() != 0 || pos.castling_rights())
    return false;

  Thread* thread = pos.owner_thread();
  ProbeState state;
  int wdl = tb_query_wdl(pos, &state);
  // Probes are slow: let the clock be looked at on the next node.
  if (MainThread* main = thread->as_main()) main->poll_countdown = 0;
  if (state == ProbeFailed) return false;

  thread->tb_hits.fetch_add(1, std::memory_order_relaxed);
  int draw = tb_fifty_move_rule ? 1 : 0;
  Value value = wdl < -draw  ? ss->ply - TablebaseWinValue
                : wdl > draw ? TablebaseWinValue - ss->ply
                             : 2 * wdl * draw;
  Bound bound = wdl < -draw ? BoundUpper : wdl > draw ? BoundLower : BoundExact;

  if (bound == BoundExact || (bound == BoundLower ? value >= n.beta : value <= n.alpha)) {
    n.tte->save(n.key, to_stored_value(value, ss->ply), n.tt_pv, bound,
                std::min(n.depth + 6, SearchPlyLimit - 1), NoMove, NoValue);
    result = value;
    return true;
  }
  if (Kind == PV) {
    if (bound == BoundLower) {
      n.best_value = value;
      n.alpha = std::max(n.alpha, value);
    } else {
      n.max_value = value;
    }
  }
  return false;
}

// Static evaluation of the node, refined by the table's bound when there is
// one; a position met for the first time stores its evaluation at once.
void evaluate_node(Position& pos, SearchStackEntry* ss, NodeFrame& n, Value& eval) {
  if (n.tt_hit) {
    Value stored = n.tte->eval();
    n.unadjusted_eval = ss->static_eval = eval = stored == NoValue ? evaluate(pos) : stored;
    if (n.tt_value != NoValue && bound_refines(n.tte->bound(), n.tt_value, eval)) eval = n.tt_value;
    return;
  }
  if ((ss - 1)->current_move == NullMove) {
    n.unadjusted_eval = ss->static_eval = eval = 56 - (ss - 1)->static_eval;
  } else {
    n.unadjusted_eval = evaluate(pos);
    ss->static_eval = eval = n.unadjusted_eval - (ss - 1)->stat_score / 512;
  }
  n.tte->save(n.key, NoValue, n.tt_pv, BoundNone, DepthEvalOnly, NoMove, n.unadjusted_eval);
}

// Null move: if passing still fails high, the position is good enough.
// Deep results are verified with null moves barred for this side.
bool null_move_cutoff(Position& pos, SearchStackEntry* ss, const NodeFrame& n, Value eval,
                      Value& result) {
  Thread* thread = pos.owner_thread();
  Color us = pos.side_to_move();
  Depth depth = n.depth;
  Value beta = n.beta;
  if ((ss - 1)->current_move == NullMove || (ss - 1)->stat_score > 23199 || eval < beta ||
      n.unadjusted_eval < beta - NullSearchDepthFactor * depth + NullSearchValue ||
      n.excluded_move || !pos.piece_material(us) ||
      (ss->ply < thread->nmp_ply && us == thread->nmp_color))
    return false;

  // Both divisors are tuning options whose range starts at 0: a zero counts
  // as 1 rather than trapping the search.
  Depth r = (NullReductionDepthValue + NullReductionDepthFactor * depth) /
                std::max(NullReductionDepth, 1) +
            std::min((eval - beta) / std::max(NullReductionPawnValue, 1), 3);

  ss->current_move = NullMove;
  ss->continuation_history = empty_slice(thread);
  PositionState st;
  pos.make_null_move(st);
  Value v = -alpha_beta<NonPV>(pos, ss + 1, -beta, -beta + 1, depth - r, !n.cut_node);
  pos.unmake_null_move();
  if (v < beta) return false;

  // Passing proves no mate.
  if (v >= MateBoundValue) v = beta;
  if (thread->nmp_ply || (std::abs(beta) < KnownWinValue && depth < 12)) {
    result = v;
    return true;
  }
  thread->nmp_ply = ss->ply + 3 * (depth - r) / 4;
  thread->nmp_color = us;
  Value w = alpha_beta<NonPV>(pos, ss, beta - 1, beta, depth - r, false);
  thread->nmp_ply = 0;
  if (w < beta) return false;
  result = v;
  return true;
}

// ProbCut: a good capture that beats beta by a margin in a shallow search
// very likely beats it in the full one.
bool probcut(Position& pos, SearchStackEntry* ss, const NodeFrame& n, Value& result) {
  Thread* thread = pos.owner_thread();
  Value raised_beta = n.beta + 216 - 48 * n.improving;
  MoveSelector selector(pos, n.tt_move, raised_beta - ss->static_eval, &thread->capture_history);
  int tries = 0, limit = 2 + 2 * n.cut_node;
  Move m;
  while (tries < limit && (m = selector.next_candidate()) != NoMove) {
    if (m == n.excluded_move || !pos.is_legal(m)) continue;
    ++tries;
    ss->current_move = m;
    ss->continuation_history = &thread->continuation_history[pos.moved_piece(m)][to_square(m)];
    PositionState st;
    pos.make_move(m, st, pos.move_gives_check(m));
    Value v = -quiescence<NonPV>(pos, ss + 1, -raised_beta, -raised_beta + 1);
    if (v >= raised_beta)
      v = -alpha_beta<NonPV>(pos, ss + 1, -raised_beta, -raised_beta + 1, n.depth - 4, !n.cut_node);
    pos.unmake_move(m);
    if (v >= raised_beta) {
      result = v;
      return true;
    }
  }
  return false;
}

}  // namespace

template <NodeKind Kind>
Value alpha_beta(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth,
                 bool cut_node) {
  constexpr bool PvNode = Kind == PV;
  const bool root = PvNode && ss->ply == 0;
  Thread* thread = pos.owner_thread();

  // A move ahead could repeat a position: the node is worth at least a draw.
  if (pos.halfmove_clock() >= 3 && alpha < DrawValue && !root &&
      pos.has_upcoming_repetition(ss->ply)) {
    if (depth >= 4) {
      alpha = draw_score(depth, thread);
      if (alpha >= beta) return alpha;
    } else {
      if (beta <= DrawValue) return DrawValue;
      alpha = DrawValue;
    }
  }

  if (depth <= 0) return quiescence<Kind>(pos, ss, alpha, beta, 0);

  NodeFrame n;
  n.in_check = pos.checkers() != 0;
  ss->move_count = 0;
  if (PvNode && ss->ply >= thread->sel_depth) thread->sel_depth = ss->ply + 1;

  check_clock(thread);

  if (!root) {
    if (Threads.stop_flag.load(std::memory_order_relaxed) || pos.is_draw(ss->ply) ||
        ss->ply >= SearchPlyLimit)
      return ss->ply >= SearchPlyLimit && !n.in_check ? evaluate(pos) : draw_score(depth, thread);

    // No line from here can beat a mate already found nearer the root.
    alpha = std::max(mated_in(ss->ply), alpha);
    beta = std::min(mate_in(ss->ply + 1), beta);
    if (alpha >= beta) return alpha;
  }

  (ss + 1)->ply = ss->ply + 1;
  (ss + 1)->excluded_move = NoMove;
  ss->current_move = NoMove;
  ss->continuation_history = empty_slice(thread);
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = NoMove;
  (ss + 2)->stat_score = 0;
  n.prev_sq = to_square((ss - 1)->current_move);

  n.excluded_move = ss->excluded_move;
  n.key = node_key(pos, n.excluded_move);
  n.tte = TT.probe(n.key, n.tt_hit);
  n.tt_value = n.tt_hit ? from_stored_value(n.tte->value(), ss->ply) : NoValue;
  n.tt_move = root ? thread->root_moves[thread->pv_index].pv[0] : n.tt_hit ? n.tte->move() : NoMove;
  n.tt_pv = (n.tt_hit && n.tte->is_pv()) || (PvNode && depth >= 5);
  n.alpha = alpha;
  n.beta = beta;
  n.depth = depth;
  n.cut_node = cut_node;
  n.best_value = -InfiniteValue;
  n.max_value = InfiniteValue;

  if (!PvNode && table_cutoff<Kind>(pos, ss, n)) return n.tt_value;

  Value result;
  if (!root && tb_max_pieces && probe_tablebases<Kind>(pos, ss, n, result)) return result;

  if (n.in_check) {
    ss->static_eval = n.unadjusted_eval = NoValue;
    n.improving = false;
    return search_moves<Kind>(pos, ss, n);
  }

  Value eval;
  evaluate_node(pos, ss, n, eval);

  // Razoring: hopeless at the last ply, so only captures can help.
  if (!root && Switches.razoring && depth == 1 && eval <= n.alpha - 600)
    return quiescence<Kind>(pos, ss, n.alpha, n.beta);

  n.improving = ss->static_eval >= (ss - 2)->static_eval || (ss - 2)->static_eval == NoValue;

  // Static futility: far enough above beta that one move will not undo it.
  if (!PvNode && Switches.futility && depth <= 6 &&
      eval - (175 - 50 * n.improving) * depth >= n.beta && eval < KnownWinValue)
    return eval;

  if (!PvNode && Switches.null_move && null_move_cutoff(pos, ss, n, eval, result))
    return result;

  if (!PvNode && Switches.probcut && depth >= 5 && std::abs(n.beta) < MateBoundValue &&
      probcut(pos, ss, n, result))
    return result;

  // Internal iterative deepening: a shallow search finds a move to try first.
  if (depth >= 8 && !n.tt_move) {
    alpha_beta<Kind>(pos, ss, n.alpha, n.beta, depth - 7, cut_node);
    n.tte = TT.probe(n.key, n.tt_hit);
    n.tt_value = n.tt_hit ? from_stored_value(n.tte->value(), ss->ply) : NoValue;
    n.tt_move = n.tt_hit ? n.tte->move() : NoMove;
  }

  return search_moves<Kind>(pos, ss, n);
}

template Value alpha_beta<PV>(Position&, SearchStackEntry*, Value, Value, Depth, bool);
template Value alpha_beta<NonPV>(Position&, SearchStackEntry*, Value, Value, Depth, bool);

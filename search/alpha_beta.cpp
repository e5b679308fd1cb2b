// The alpha-beta node from entry to the move loop: draws and the horizon,
// the transposition table, tablebases, static evaluation and forward pruning.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include "board/move_selector.h"
#include "eval/evaluate.h"
#include "platform/native_thread.h"
#include "search/node.h"
#include "search/search_request.h"
#include "search/statistics.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "syzygy/tbprobe.h"

namespace {

// Singular searches leave the excluded move out and keep their own entries:
// the key takes the move shifted into its upper half, sign-extended.
inline Key node_key(const Position& pos, Move excluded) {
  uint32_t shifted = static_cast<uint32_t>(excluded) << 16;
  return pos.key() ^ static_cast<Key>(static_cast<int64_t>(static_cast<int32_t>(shifted)));
}

// The main thread's look at the clock, every so many nodes. Where threads
// take turns on one processor thread, it is also where the search lets the
// others (the command loop among them) run.
inline void check_clock(Thread* thread) {
  MainThread* main = thread->as_main();
  if (!main || --main->poll_countdown > 0) return;
  let_other_threads_run();
  poll_limits(*main);
}

// Transposition cutoff: a hit deep enough to end the node. Quiet moves
// behind the bound still teach the histories.
std::optional<Value> table_cutoff(const Position& pos, SearchStackEntry* ss, const NodeFrame& n) {
  if (!table_cuts_off(n, n.depth, n.beta)) return std::nullopt;
  Move m = n.tt_move;
  if (!m) return n.tt_value;
  if (n.tt_value >= n.beta) {
    if (!pos.is_capture_or_promotion(m))
      update_move_statistics(pos, ss, m, nullptr, 0, history_bonus(n.depth));
    if (parent_move_refuted_early(pos, ss))
      update_previous_move(pos, ss, -history_bonus(n.depth + 1));
  } else if (!pos.is_capture_or_promotion(m)) {
    update_quiet_histories(pos, ss, m, -history_bonus(n.depth));
  }
  return n.tt_value;
}

// Tablebase probe: win, loss or draw; a value when the probe ends the node.
// In a PV node a bound that does not end it narrows the window instead.
template <NodeKind Kind>
std::optional<Value> probe_tablebases(Position& pos, SearchStackEntry* ss, NodeFrame& n) {
  int pieces = pos.total_count();
  if (pieces > Request.tablebases.max_pieces ||
      (pieces == Request.tablebases.max_pieces && n.depth < Request.tablebases.min_depth) ||
      pos.halfmove_clock() != 0 || pos.castling_rights())
    return std::nullopt;

  Thread* thread = pos.owner_thread();
  ProbeState state;
  int wdl = tb_query_wdl(pos, &state);
  // Probes are slow: let the clock be looked at on the next node.
  if (MainThread* main = thread->as_main()) main->poll_countdown = 0;
  if (state == ProbeFailed) return std::nullopt;

  thread->tb_hits.fetch_add(1, std::memory_order_relaxed);
  int draw = Request.tablebases.fifty_move_rule ? 1 : 0;
  Value value = wdl < -draw  ? ss->ply - TablebaseWinValue
                : wdl > draw ? TablebaseWinValue - ss->ply
                             : 2 * wdl * draw;
  Bound bound = wdl < -draw ? BoundUpper : wdl > draw ? BoundLower : BoundExact;

  if (bound == BoundExact || (bound == BoundLower ? value >= n.beta : value <= n.alpha)) {
    n.tte->save(n.key, to_stored_value(value, ss->ply), n.tt_pv, bound,
                std::min(n.depth + TablebaseDepthBonus, SearchPlyLimit - 1), NoMove, NoValue);
    return value;
  }
  if (Kind == PV) {
    if (bound == BoundLower) {
      n.best_value = value;
      n.alpha = std::max(n.alpha, value);
    } else {
      n.max_value = value;
    }
  }
  return std::nullopt;
}

// Static evaluation of the node, refined by the table's bound when there is
// one; a position met for the first time stores its evaluation at once.
void evaluate_node(Position& pos, SearchStackEntry* ss, NodeFrame& n) {
  if (n.tt_hit) {
    n.eval = evaluate_from_table(pos, ss, n);
    n.unadjusted_eval = ss->static_eval;
    return;
  }
  if ((ss - 1)->current_move == NullMove) {
    n.unadjusted_eval = ss->static_eval = n.eval = evaluate_after_null_move(ss);
  } else {
    n.unadjusted_eval = evaluate(pos);
    ss->static_eval = n.eval = n.unadjusted_eval - (ss - 1)->stat_score / EvalHistoryDivisor;
  }
  n.tte->save(n.key, NoValue, n.tt_pv, BoundNone, DepthEvalOnly, NoMove, n.unadjusted_eval);
}

// Null-move pruning: if passing still fails high, the position is good
// enough. Deep results are verified with null moves barred for this side.
std::optional<Value> null_move_cutoff(Position& pos, SearchStackEntry* ss, const NodeFrame& n) {
  Thread* thread = pos.owner_thread();
  Color us = pos.side_to_move();
  Depth depth = n.depth;
  Value beta = n.beta;
  if ((ss - 1)->current_move == NullMove || (ss - 1)->stat_score > NullMoveStatLimit ||
      n.eval < beta || n.unadjusted_eval < beta - NullSearchDepthFactor * depth + NullSearchValue ||
      n.excluded_move || !pos.piece_material(us) ||
      (ss->ply < thread->nmp_ply && us == thread->nmp_color))
    return std::nullopt;

  // Both divisors are tuning options whose range starts at 0: a zero counts
  // as 1 rather than trapping the search.
  Depth r = (NullReductionDepthValue + NullReductionDepthFactor * depth) /
                std::max(NullReductionDepth, 1) +
            std::min((n.eval - beta) / std::max(NullReductionPawnValue, 1), NullMaxLeadReduction);

  ss->current_move = NullMove;
  ss->continuation_history = empty_slice(thread);
  PositionState st;
  pos.make_null_move(st);
  Value v = -alpha_beta<NonPV>(pos, ss + 1, -beta, -beta + 1, depth - r, !n.cut_node);
  pos.unmake_null_move();
  if (v < beta) return std::nullopt;

  // Passing proves no mate.
  if (v >= MateBoundValue) v = beta;
  if (thread->nmp_ply || (std::abs(beta) < KnownWinValue && depth < NullVerificationMinDepth))
    return v;

  // The verification: null moves are barred for this side over the first
  // share (three quarters) of the remaining depth.
  thread->nmp_ply =
      ss->ply + NullVerificationShareNumerator * (depth - r) / NullVerificationShareDenominator;
  thread->nmp_color = us;
  Value w = alpha_beta<NonPV>(pos, ss, beta - 1, beta, depth - r, false);
  thread->nmp_ply = 0;
  if (w < beta) return std::nullopt;
  return v;
}

// ProbCut: a good capture that beats beta by a margin in a shallow search
// very likely beats it in the full one.
std::optional<Value> probcut(Position& pos, SearchStackEntry* ss, const NodeFrame& n) {
  Thread* thread = pos.owner_thread();
  Value raised_beta = n.beta + ProbCutMargin - ProbCutImprovingCut * n.improving;
  MoveSelector selector(pos, n.tt_move, raised_beta - ss->static_eval, &thread->capture_history);
  int tries = 0, limit = ProbCutTries * (1 + n.cut_node);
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
      v = -alpha_beta<NonPV>(pos, ss + 1, -raised_beta, -raised_beta + 1,
                             n.depth - ProbCutReduction, !n.cut_node);
    pos.unmake_move(m);
    if (v >= raised_beta) return v;
  }
  return std::nullopt;
}

// Upcoming repetition: a move ahead could repeat a position, so the node is
// worth at least a draw. Alpha rises to the draw score, and the node is cut
// off when that reaches beta.
inline bool draw_ahead_cuts_off(const Position& pos, const SearchStackEntry* ss, Value& alpha,
                                Value beta, Depth depth, bool root) {
  if (pos.halfmove_clock() < RepetitionPlies || alpha >= DrawValue || root ||
      !pos.has_upcoming_repetition(ss->ply))
    return false;
  alpha = draw_score(depth, pos.owner_thread());
  return alpha >= beta;
}

// The node above the horizon. Kept out of line: a node at the horizon passes
// to the quiescence search without paying for this one's frame.
template <NodeKind Kind>
[[gnu::noinline]] Value search_node(Position& pos, SearchStackEntry* ss, Value alpha, Value beta,
                                    Depth depth, bool cut_node) {
  constexpr bool PvNode = Kind == PV;
  const bool root = PvNode && ss->ply == 0;
  Thread* thread = pos.owner_thread();

  // From here on the frame is the one home of the window and the depth.
  NodeFrame n;
  n.alpha = alpha;
  n.beta = beta;
  n.depth = depth;
  n.cut_node = cut_node;

  // Upcoming repetition.
  if (draw_ahead_cuts_off(pos, ss, n.alpha, n.beta, n.depth, root)) return n.alpha;

  // Initialise: the check, the move count and the selective depth.
  n.in_check = pos.checkers() != 0;
  ss->move_count = 0;
  if (PvNode && ss->ply >= thread->sel_depth) thread->sel_depth = ss->ply + 1;

  // Time check.
  check_clock(thread);

  if (!root) {
    // Immediate returns: stop, draw or ply limit.
    if (Threads.stop_flag.load(std::memory_order_relaxed) || pos.is_draw(ss->ply) ||
        ss->ply >= SearchPlyLimit)
      return ss->ply >= SearchPlyLimit && !n.in_check ? evaluate(pos) : draw_score(n.depth, thread);

    // Mate-distance pruning: no line from here can beat a mate already
    // found nearer the root.
    n.alpha = std::max(mated_in(ss->ply), n.alpha);
    n.beta = std::min(mate_in(ss->ply + 1), n.beta);
    if (n.alpha >= n.beta) return n.alpha;
  }

  // Prepare the next plies.
  (ss + 1)->ply = ss->ply + 1;
  (ss + 1)->excluded_move = NoMove;
  ss->current_move = NoMove;
  ss->continuation_history = empty_slice(thread);
  (ss + 2)->killers[0] = (ss + 2)->killers[1] = NoMove;
  (ss + 2)->stat_score = 0;
  n.prev_sq = to_square((ss - 1)->current_move);

  // Transposition table; the root plays its own line's first move first.
  n.excluded_move = ss->excluded_move;
  n.key = node_key(pos, n.excluded_move);
  probe_table(ss, n);
  if (root) n.tt_move = thread->root_moves[thread->pv_index].pv[0];
  n.tt_pv = (n.tt_hit && n.tte->is_pv()) || (PvNode && n.depth >= TablePvMinDepth);
  n.best_value = -InfiniteValue;
  n.max_value = InfiniteValue;

  // Transposition cutoff.
  if (!PvNode)
    if (std::optional<Value> v = table_cutoff(pos, ss, n)) return *v;

  // Tablebase probe.
  if (!root && Request.tablebases.max_pieces)
    if (std::optional<Value> v = probe_tablebases<Kind>(pos, ss, n)) return *v;

  // Static evaluation. In check there is none and no forward pruning: every
  // evasion is searched.
  if (n.in_check) {
    ss->static_eval = n.eval = n.unadjusted_eval = NoValue;
    n.improving = false;
    return move_loop<Kind>(pos, ss, n);
  }

  evaluate_node(pos, ss, n);

  // Razoring: hopeless at the last ply, so only captures can help.
  if (!root && Request.switches.razoring && n.depth == RazorDepth &&
      n.eval <= n.alpha - RazorMargin)
    return quiescence<Kind>(pos, ss, n.alpha, n.beta);

  // Improving: better than two plies ago.
  n.improving = ss->static_eval >= (ss - 2)->static_eval || (ss - 2)->static_eval == NoValue;

  // Static futility: far enough above beta that one move will not undo it.
  if (!PvNode && Request.switches.futility && n.depth <= StaticFutilityMaxDepth &&
      n.eval - (StaticFutilityMarginPerPly - StaticFutilityImprovingCut * n.improving) * n.depth >=
          n.beta &&
      n.eval < KnownWinValue)
    return n.eval;

  // Null-move pruning.
  if (!PvNode && Request.switches.null_move)
    if (std::optional<Value> v = null_move_cutoff(pos, ss, n)) return *v;

  // ProbCut.
  if (!PvNode && Request.switches.probcut && n.depth >= ProbCutMinDepth &&
      std::abs(n.beta) < MateBoundValue)
    if (std::optional<Value> v = probcut(pos, ss, n)) return *v;

  // Internal iterative deepening: a shallow search finds a move to try first.
  if (n.depth >= IidMinDepth && !n.tt_move) {
    alpha_beta<Kind>(pos, ss, n.alpha, n.beta, n.depth - IidReduction, n.cut_node);
    probe_table(ss, n);
  }

  // The move loop.
  return move_loop<Kind>(pos, ss, n);
}

}  // namespace

template <NodeKind Kind>
Value alpha_beta(Position& pos, SearchStackEntry* ss, Value alpha, Value beta, Depth depth,
                 bool cut_node) {
  if (depth > 0) return search_node<Kind>(pos, ss, alpha, beta, depth, cut_node);
  // Horizon: the quiescence search takes over, with a repetition ahead
  // worth at least a draw.
  if (draw_ahead_cuts_off(pos, ss, alpha, beta, depth, Kind == PV && ss->ply == 0)) return alpha;
  return quiescence<Kind>(pos, ss, alpha, beta, 0);
}

template Value alpha_beta<PV>(Position&, SearchStackEntry*, Value, Value, Depth, bool);
template Value alpha_beta<NonPV>(Position&, SearchStackEntry*, Value, Value, Depth, bool);

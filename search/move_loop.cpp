// The moves of an alpha-beta node: skipping, extending and reducing each
// move, principal-variation search with its re-searches, the root results,
// and the history updates and table store at the end of the node.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "board/move_selector.h"
#include "eval/piece_values.h"
#include "search/node.h"
#include "search/statistics.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "search/tune.h"
#include "uci/console.h"
#include "uci/notation.h"

namespace {

constexpr int MaxCapturesSearched = 32;
constexpr int MaxQuietsSearched = 64;

inline int futility_move_count(bool improving, Depth depth) {
  return (improving + 1) * (depth * depth + 5) / 2;
}

inline Value singular_margin(bool checking_and_safe, Depth depth) {
  return checking_and_safe ? (ExtensionSearchValue1 - ExtensionSearchDepthFactor1 * depth) / 32
                           : (ExtensionSearchValue2 - ExtensionSearchDepthFactor2 * depth) / 32;
}

inline bool singular_candidate(const NodeFrame& n, Move m, bool root) {
  return n.depth >= 8 && m == n.tt_move && !root && !n.excluded_move &&
         std::abs(n.tt_value) <= 9999 && (n.tte->bound() & BoundLower) &&
         n.tte->depth() >= n.depth - 3;
}

// Both pair-history entries one and two plies back say this move is bad.
inline bool pair_histories_negative(const SearchStackEntry* ss, Piece pc, Square to) {
  return (*(ss - 1)->continuation_history)[pc][to] < 0 &&
         (*(ss - 2)->continuation_history)[pc][to] < 0;
}

inline bool among_root_moves(const Thread* thread, Move m) {
  auto first = thread->root_moves.begin() + static_cast<std::ptrdiff_t>(thread->pv_index);
  auto last = thread->root_moves.begin() + static_cast<std::ptrdiff_t>(thread->pv_last);
  return std::find(first, last, m) != last;
}

void print_current_move(const Position& pos, Depth depth, Move m, size_t number) {
  sync_println("info depth " + std::to_string(depth) + " currmove " +
               move_to_text(m, pos.chess960()) + " currmovenumber " + std::to_string(number));
}

void record_root_move(Thread* thread, Move m, Value value, bool best_line, int move_count,
                      const Move* child_pv) {
  RootMoveInfo& rm = *std::find(thread->root_moves.begin(), thread->root_moves.end(), m);
  if (!best_line) {
    // Only the first move has an exact score; the others are bounds.
    rm.score = -InfiniteValue;
    return;
  }
  rm.score = value;
  rm.sel_depth = thread->sel_depth;
  rm.pv.resize(1);
  if (child_pv)
    for (const Move* p = child_pv; *p != NoMove; ++p) rm.pv.push_back(*p);
  MainThread* main = thread->as_main();
  if (move_count > 1 && main) ++main->best_move_changes;
}

}  // namespace

template <NodeKind Kind>
Value search_moves(Position& pos, SearchStackEntry* ss, NodeFrame& n) {
  constexpr bool PvNode = Kind == PV;
  const bool root = PvNode && ss->ply == 0;
  Thread* thread = pos.owner_thread();
  const Color us = pos.side_to_move();
  const Depth depth = n.depth;
  const bool improving = n.improving;
  Value alpha = n.alpha, beta = n.beta, best_value = n.best_value;

  const ContinuationSlices continuation(ss);
  Move counter_move = thread->counter_moves[pos.piece_on(n.prev_sq)][n.prev_sq];
  MoveSelector selector(pos, n.tt_move, depth, &thread->quiet_history, &thread->capture_history,
                        continuation.slice, counter_move, ss->killers);

  Move child_pv[SearchPlyLimit + 1];
  Move captures_searched[MaxCapturesSearched], quiets_searched[MaxQuietsSearched];
  int capture_count = 0, quiet_count = 0, move_count = 0;
  Move best_move = NoMove;
  const bool tt_capture = n.tt_move && pos.is_capture_or_promotion(n.tt_move);
  const int late_move_count = futility_move_count(improving, depth);
  bool move_count_pruning = false;
  Value value = -InfiniteValue;

  Move m;
  while ((m = selector.next_candidate(move_count_pruning)) != NoMove) {
    if (m == n.excluded_move) continue;
    if (root && !among_root_moves(thread, m)) continue;

    ss->move_count = ++move_count;
    if (root && thread->as_main() && elapsed() > 3000)
      print_current_move(pos, depth, m, thread->pv_index + move_count);

    if (PvNode) (ss + 1)->pv = nullptr;
    const bool capture_or_promotion = pos.is_capture_or_promotion(m);
    const Piece moved = pos.moved_piece(m);
    const Square to = to_square(m);
    const bool gives_check = pos.move_gives_check(m);

    // Extensions: a singular tt move, safe or discovered checks, castling.
    int extension = 0;
    if (singular_candidate(n, m, root) && pos.is_legal(m)) {
      Value singular_beta =
          n.tt_value + singular_margin(gives_check && pos.see_at_least(m, 0), depth);
      ss->excluded_move = m;
      Value v = alpha_beta<NonPV>(pos, ss, singular_beta - 1, singular_beta, depth / 2, n.cut_node);
      ss->excluded_move = NoMove;
      if (v < singular_beta)
        extension = 1;
      else if (n.cut_node && singular_beta > beta)
        // Multi-cut: even without the tt move the node fails high.
        return beta;
    } else if (gives_check && ((pos.king_blockers(us ^ 1) & SquareMask[from_square(m)]) ||
                               pos.see_at_least(m, 0))) {
      extension = 1;
    } else if (move_kind(m) == CastlingMove) {
      extension = 1;
    }
    const Depth new_depth = depth - 1 + extension;

    // Shallow pruning of moves that are unlikely to matter.
    if (!root && Switches.shallow_pruning && pos.piece_material(us) &&
        best_value >= -31599) {
      move_count_pruning = move_count >= late_move_count;
      if (capture_or_promotion || gives_check || is_advanced_pawn_move(pos, m)) {
        if (!extension && !pos.see_at_least(m, -PawnValueEg * depth)) continue;
      } else {
        if (move_count_pruning) continue;
        Depth lmr_depth = std::max(new_depth - reduction<Kind>(improving, depth, move_count), 0);
        int history_limit = (ss - 1)->stat_score > 0 || (ss - 1)->move_count == 1 ? 3 : 2;
        if (lmr_depth <= history_limit && pair_histories_negative(ss, moved, to)) continue;
        if (lmr_depth <= 6 && !n.in_check &&
            ss->static_eval + FutilityPruningValue + FutilityPruningFactor * lmr_depth <= alpha)
          continue;
        if (!pos.see_at_least(m, -29 * lmr_depth * lmr_depth)) continue;
      }
    }

    TT.prefetch(pos.key_after_move(m));
    if (!root && !pos.is_legal(m)) {
      ss->move_count = --move_count;
      continue;
    }

    ss->current_move = m;
    ss->continuation_history = &thread->continuation_history[moved][to];
    PositionState st;
    pos.make_move(m, st, gives_check);

    // Late moves first get a reduced null-window search.
    bool full_depth_search;
    if (Switches.reductions && depth >= 3 && move_count > 1 &&
        (!capture_or_promotion || move_count_pruning)) {
      Depth r = reduction<Kind>(improving, depth, move_count);
      if (n.tt_pv) --r;
      if ((ss - 1)->move_count > 15) --r;
      if (!capture_or_promotion) {
        if (tt_capture) ++r;
        if (n.cut_node) r += 2;
        // A move that escapes a capture is reduced less.
        else if (move_kind(m) == NormalMove &&
                 !pos.see_at_least(encode_move(to, from_square(m)), 0))
          r -= 2;
        ss->stat_score = thread->quiet_history[us][from_to(m)] +
                         (*continuation.slice[0])[moved][to] + (*continuation.slice[1])[moved][to] +
                         (*continuation.slice[3])[moved][to] - 4000;
        if ((ss - 1)->stat_score < 0) --r;
        if (ss->stat_score < 0) ++r;
        r -= ss->stat_score / 20000;
      }
      r = std::min(Switches.reduction_cap, std::max(r, 0));
      if (ss->ply < depth / 2 - 1 && DeepAnalysisLive.load(std::memory_order_relaxed)) r = 0;
      Depth d = std::max(new_depth - r, 1);
      value = -alpha_beta<NonPV>(pos, ss + 1, -(alpha + 1), -alpha, d, true);
      full_depth_search = value > alpha && d != new_depth;
    } else {
      full_depth_search = !PvNode || move_count > 1;
    }

    if (full_depth_search)
      value = -alpha_beta<NonPV>(pos, ss + 1, -(alpha + 1), -alpha, new_depth, !n.cut_node);

    if (PvNode && (move_count == 1 || (value > alpha && (root || value < beta)))) {
      child_pv[0] = NoMove;
      (ss + 1)->pv = child_pv;
      value = -alpha_beta<PV>(pos, ss + 1, -beta, -alpha, new_depth, false);
    }

    pos.unmake_move(m);
    if (Threads.stop_flag.load(std::memory_order_relaxed)) return DrawValue;

    if (root)
      record_root_move(thread, m, value, move_count == 1 || value > alpha, move_count,
                       (ss + 1)->pv);

    if (value > best_value) {
      best_value = value;
      if (value > alpha) {
        best_move = m;
        if (PvNode && !root) update_pv(ss->pv, m, (ss + 1)->pv);
        if (value >= beta) {
          ss->stat_score = 0;
          break;
        }
        alpha = value;
      }
    }

    if (m != best_move) {
      if (capture_or_promotion && capture_count < MaxCapturesSearched)
        captures_searched[capture_count++] = m;
      else if (!capture_or_promotion && quiet_count < MaxQuietsSearched)
        quiets_searched[quiet_count++] = m;
    }
  }

  // End of the node: mate, stalemate or the statistics of the best move.
  if (!move_count) {
    if (n.excluded_move) return PvNode ? std::min(alpha, n.max_value) : alpha;
    best_value = n.in_check ? mated_in(ss->ply) : DrawValue;
  } else if (best_move) {
    int deeper_bonus = history_bonus(depth + 1);
    if (!pos.is_capture_or_promotion(best_move))
      update_move_statistics(pos, ss, best_move, quiets_searched, quiet_count,
                             best_value > beta + PawnValueMg ? deeper_bonus : history_bonus(depth));
    else
      update_capture_history(pos, best_move, deeper_bonus);
    for (int i = 0; i < capture_count; ++i)
      update_capture_history(pos, captures_searched[i], -deeper_bonus);
    if (parent_move_refuted_early(pos, ss)) update_previous_move(pos, ss, -deeper_bonus);
  } else if (!pos.taken_piece() && (PvNode || depth >= 3) && is_ok_move((ss - 1)->current_move)) {
    // Every move failed low: the parent's quiet move was a good one.
    update_previous_move(pos, ss, history_bonus(depth));
  }

  if (PvNode) best_value = std::min(best_value, n.max_value);
  if (n.excluded_move) return best_value;

  Bound bound = best_value >= beta              ? BoundLower
              : PvNode && best_move != NoMove ? BoundExact
                                              : BoundUpper;
  n.tte->save(n.key, to_stored_value(best_value, ss->ply), n.tt_pv, bound, depth, best_move,
              n.unadjusted_eval);
  return best_value;
}

template Value search_moves<PV>(Position&, SearchStackEntry*, NodeFrame&);
template Value search_moves<NonPV>(Position&, SearchStackEntry*, NodeFrame&);

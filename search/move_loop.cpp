// The moves of an alpha-beta node: skipping, extending and reducing each
// move, principal-variation search with its re-searches, the root results,
// and the history updates and table store at the end of the node.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "board/move_selector.h"
#include "board/notation.h"
#include "board/piece_values.h"
#include "platform/console.h"
#include "search/node.h"
#include "search/search_request.h"
#include "search/statistics.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

namespace {

// The extension step's answer when even without the table move the node
// fails high.
constexpr Depth MultiCut = -1;

// What the loop knows of the move it is looking at.
struct MoveFacts {
  Move move;
  Piece moved;
  Square to;
  bool capture_or_promotion;
  bool gives_check;
};

inline int futility_move_count(bool improving, Depth depth) {
  return (improving + 1) * (depth * depth + FutilityMoveCountBase) / FutilityMoveCountDivisor;
}

inline Value singular_margin(bool checking_and_safe, Depth depth) {
  return checking_and_safe
             ? (ExtensionSearchValue1 - ExtensionSearchDepthFactor1 * depth) / SingularMarginScale
             : (ExtensionSearchValue2 - ExtensionSearchDepthFactor2 * depth) / SingularMarginScale;
}

inline bool singular_candidate(const NodeFrame& n, Move m, bool root) {
  return n.depth >= SingularMinDepth && m == n.tt_move && !root && !n.excluded_move &&
         std::abs(n.tt_value) < KnownWinValue && (n.tte->bound() & BoundLower) &&
         n.tte->depth() >= n.depth - SingularBoundSlack;
}

// Both pair-history entries one and two plies back say this move is bad.
inline bool pair_histories_negative(const SearchStackEntry* ss, Piece pc, Square to) {
  return (*(ss - 1)->continuation_history)[pc][to] < 0 &&
         (*(ss - 2)->continuation_history)[pc][to] < 0;
}

// Extensions: a singular table move (or MultiCut), safe or discovered
// checks, castling. The singular search is a search of this node at half
// depth without the table move: failing below the table value by the margin
// makes the move singular.
inline Depth extension(Position& pos, SearchStackEntry* ss, const NodeFrame& n, const MoveFacts& mv,
                       bool root) {
  const Move m = mv.move;
  if (singular_candidate(n, m, root) && pos.is_legal(m)) {
    Value singular_beta =
        n.tt_value + singular_margin(mv.gives_check && pos.see_at_least(m, 0), n.depth);
    ss->excluded_move = m;
    Value v = alpha_beta<NonPV>(pos, ss, singular_beta - 1, singular_beta,
                                n.depth / SingularSearchDepthDivisor, n.cut_node);
    ss->excluded_move = NoMove;
    if (v < singular_beta) return 1;
    return n.cut_node && singular_beta > n.beta ? MultiCut : 0;
  }
  if (mv.gives_check && ((pos.king_blockers(pos.side_to_move() ^ 1) & SquareMask[from_square(m)]) ||
                         pos.see_at_least(m, 0)))
    return 1;
  return move_kind(m) == CastlingMove ? 1 : 0;
}

// Shallow pruning of moves that are unlikely to matter: captures, checks
// and advanced pawns that lose too much material; quiet moves that come too
// late, have bad pair histories, cannot reach alpha or lose material.
// new_depth is the depth the move would be searched to, its extension in.
template <NodeKind Kind>
inline bool prunes_shallow(const Position& pos, const SearchStackEntry* ss, const NodeFrame& n,
                           const MoveFacts& mv, Depth new_depth, int move_count,
                           bool move_count_pruning) {
  const Move m = mv.move;
  const bool extended = new_depth > n.depth - 1;
  if (mv.capture_or_promotion || mv.gives_check || is_advanced_pawn_move(pos, m))
    return !extended && !pos.see_at_least(m, -PawnValueEg * n.depth);
  if (move_count_pruning) return true;
  Depth lmr_depth = std::max(new_depth - reduction<Kind>(n.improving, n.depth, move_count), 0);
  const bool good_parent = (ss - 1)->stat_score > 0 || (ss - 1)->move_count == 1;
  if (lmr_depth <= HistoryPruningMaxDepth + good_parent &&
      pair_histories_negative(ss, mv.moved, mv.to))
    return true;
  if (lmr_depth <= FutilityPruningMaxDepth && !n.in_check &&
      ss->static_eval + FutilityPruningValue + FutilityPruningFactor * lmr_depth <= n.alpha)
    return true;
  return !pos.see_at_least(m, -QuietSeeMarginPerPlySquared * lmr_depth * lmr_depth);
}

// The statistics score of a quiet move: its history and the pair histories
// one, two and four plies back.
inline int quiet_stat_score(const Thread* thread, const ContinuationSlices& continuation, Color us,
                            const MoveFacts& mv) {
  return thread->quiet_history[us][from_to(mv.move)] + continuation.plies_back(1)[mv.moved][mv.to] +
         continuation.plies_back(2)[mv.moved][mv.to] + continuation.plies_back(4)[mv.moved][mv.to] -
         StatScoreOffset;
}

// Late-move reduction of a move already made, in plies, capped by "Threshold
// LMR"; none near the root under "Deep Analysis ICC". A quiet move is judged
// by the statistics score it left in its stack entry.
template <NodeKind Kind>
inline Depth late_move_reduction(const Position& pos, const SearchStackEntry* ss,
                                 const NodeFrame& n, const MoveFacts& mv, int move_count,
                                 bool tt_capture) {
  Depth r = reduction<Kind>(n.improving, n.depth, move_count);
  if (n.tt_pv) --r;
  if ((ss - 1)->move_count > LateParentMoveCount) --r;
  if (!mv.capture_or_promotion) {
    if (tt_capture) ++r;
    if (n.cut_node) r += CutNodeReduction;
    // A move that escapes a capture is reduced less.
    else if (move_kind(mv.move) == NormalMove &&
             !pos.see_at_least(encode_move(mv.to, from_square(mv.move)), 0))
      r -= EscapeReduction;
    if ((ss - 1)->stat_score < 0) --r;
    if (ss->stat_score < 0) ++r;
    r -= ss->stat_score / StatScorePerPly;
  }
  r = std::min(Request.switches.reduction_cap, std::max(r, 0));
  if (ss->ply < n.depth / DeepAnalysisDepthDivisor - DeepAnalysisPlyMargin &&
      DeepAnalysisLive.load(std::memory_order_relaxed))
    r = 0;
  return r;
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

// The moves searched at a node that were not its best, which the histories
// learn from at the end of the node.
struct SearchedMoves {
  Move captures[MaxCapturesSearched];
  Move quiets[MaxQuietsSearched];
  int capture_count = 0;
  int quiet_count = 0;

  void add(Move m, bool capture_or_promotion) {
    if (capture_or_promotion && capture_count < MaxCapturesSearched)
      captures[capture_count++] = m;
    else if (!capture_or_promotion && quiet_count < MaxQuietsSearched)
      quiets[quiet_count++] = m;
  }
};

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

// The end of a node: mate or stalemate when no move was searched, else the
// histories learn from the best move (or from every move failing low); then
// the tablebase cap and the table store.
template <NodeKind Kind>
inline Value end_node(const Position& pos, SearchStackEntry* ss, NodeFrame& n, Move best_move,
                      int move_count, const SearchedMoves& searched) {
  constexpr bool PvNode = Kind == PV;
  if (!move_count) {
    if (n.excluded_move) return PvNode ? std::min(n.alpha, n.max_value) : n.alpha;
    n.best_value = n.in_check ? mated_in(ss->ply) : DrawValue;
  } else if (best_move) {
    int deeper_bonus = history_bonus(n.depth + 1);
    if (!pos.is_capture_or_promotion(best_move))
      update_move_statistics(
          pos, ss, best_move, searched.quiets, searched.quiet_count,
          n.best_value > n.beta + PawnValueMg ? deeper_bonus : history_bonus(n.depth));
    else
      update_capture_history(pos, best_move, deeper_bonus);
    for (int i = 0; i < searched.capture_count; ++i)
      update_capture_history(pos, searched.captures[i], -deeper_bonus);
    if (parent_move_refuted_early(pos, ss)) update_previous_move(pos, ss, -deeper_bonus);
  } else if (!pos.taken_piece() && (PvNode || n.depth >= FailLowBonusMinDepth) &&
             is_ok_move((ss - 1)->current_move)) {
    // Every move failed low: the parent's quiet move was a good one.
    update_previous_move(pos, ss, history_bonus(n.depth));
  }

  // Tablebase cap; a search without the excluded move stores nothing.
  if (PvNode) n.best_value = std::min(n.best_value, n.max_value);
  if (n.excluded_move) return n.best_value;

  // Store.
  Bound bound = n.best_value >= n.beta          ? BoundLower
                : PvNode && best_move != NoMove ? BoundExact
                                                : BoundUpper;
  n.tte->save(n.key, to_stored_value(n.best_value, ss->ply), n.tt_pv, bound, n.depth, best_move,
              n.unadjusted_eval);
  return n.best_value;
}

}  // namespace

template <NodeKind Kind>
Value move_loop(Position& pos, SearchStackEntry* ss, NodeFrame& n) {
  constexpr bool PvNode = Kind == PV;
  const bool root = PvNode && ss->ply == 0;
  Thread* thread = pos.owner_thread();
  const Color us = pos.side_to_move();

  // The move selector, the lists of searched moves and the move-count limit.
  const ContinuationSlices continuation(ss);
  Move counter_move = thread->counter_moves[pos.piece_on(n.prev_sq)][n.prev_sq];
  MoveSelector selector(pos, n.tt_move, n.depth, &thread->quiet_history, &thread->capture_history,
                        continuation.slice, counter_move, ss->killers);

  Move child_pv[SearchPlyLimit + 1];
  SearchedMoves searched;
  int move_count = 0;
  Move best_move = NoMove;
  const bool tt_capture = n.tt_move && pos.is_capture_or_promotion(n.tt_move);
  const int late_move_count = futility_move_count(n.improving, n.depth);
  bool move_count_pruning = false;
  Value value = -InfiniteValue;

  Move m;
  while ((m = selector.next_candidate(move_count_pruning)) != NoMove) {
    // Skip the excluded move, and at the root the moves of other lines.
    if (m == n.excluded_move) continue;
    if (root && !among_root_moves(thread, m)) continue;
    // The child's cluster loads while the move is judged; fetched only once
    // the move had passed the pruning tests, it arrived too late to hide.
    TT.prefetch(pos.key_after_move(m));

    // Move count; at the root the current-move report.
    ss->move_count = ++move_count;
    if (root && thread->as_main() && elapsed() > ReportCurrentMoveAfter)
      print_current_move(pos, n.depth, m, thread->pv_index + move_count);

    // The move's facts.
    if (PvNode) (ss + 1)->pv = nullptr;
    const MoveFacts mv{m, pos.moved_piece(m), to_square(m), pos.is_capture_or_promotion(m),
                       pos.move_gives_check(m)};

    // Extension.
    const Depth ext = extension(pos, ss, n, mv, root);
    if (ext == MultiCut) return n.beta;
    const Depth new_depth = n.depth - 1 + ext;

    // Shallow pruning.
    if (!root && Request.switches.shallow_pruning && pos.piece_material(us) &&
        n.best_value >= NoMatedScoreFloor) {
      move_count_pruning = move_count >= late_move_count;
      if (prunes_shallow<Kind>(pos, ss, n, mv, new_depth, move_count, move_count_pruning)) continue;
    }

    // Legality; root moves are legal by construction.
    if (!root && !pos.is_legal(m)) {
      ss->move_count = --move_count;
      continue;
    }

    // Make the move.
    ss->current_move = m;
    ss->continuation_history = &thread->continuation_history[mv.moved][mv.to];
    PositionState st;
    pos.make_move(m, st, mv.gives_check);

    // Late move reduction: late moves first get a reduced null-window
    // search; the children read a quiet move's statistics score from its
    // stack entry.
    bool full_depth_search;
    if (Request.switches.reductions && n.depth >= LateReductionMinDepth && move_count > 1 &&
        (!mv.capture_or_promotion || move_count_pruning)) {
      if (!mv.capture_or_promotion) ss->stat_score = quiet_stat_score(thread, continuation, us, mv);
      Depth r = late_move_reduction<Kind>(pos, ss, n, mv, move_count, tt_capture);
      Depth d = std::max(new_depth - r, 1);
      value = -alpha_beta<NonPV>(pos, ss + 1, -(n.alpha + 1), -n.alpha, d, true);
      full_depth_search = value > n.alpha && d != new_depth;
    } else {
      full_depth_search = !PvNode || move_count > 1;
    }

    // Full-depth search, with a null window.
    if (full_depth_search)
      value = -alpha_beta<NonPV>(pos, ss + 1, -(n.alpha + 1), -n.alpha, new_depth, !n.cut_node);

    // PV search: the first move, and any that raises alpha, with the full
    // window.
    if (PvNode && (move_count == 1 || (value > n.alpha && (root || value < n.beta)))) {
      child_pv[0] = NoMove;
      (ss + 1)->pv = child_pv;
      value = -alpha_beta<PV>(pos, ss + 1, -n.beta, -n.alpha, new_depth, false);
    }

    // Unmake the move; a stopped search's values mean nothing.
    pos.unmake_move(m);
    if (Threads.stop_flag.load(std::memory_order_relaxed)) return DrawValue;

    // Root results.
    if (root)
      record_root_move(thread, m, value, move_count == 1 || value > n.alpha, move_count,
                       (ss + 1)->pv);

    // Best value and best move; a fail high ends the loop.
    if (value > n.best_value) {
      n.best_value = value;
      if (value > n.alpha) {
        best_move = m;
        if (PvNode && !root) update_pv(ss->pv, m, (ss + 1)->pv);
        if (value >= n.beta) {
          ss->stat_score = 0;
          break;
        }
        n.alpha = value;
      }
    }

    // Searched moves, which the histories learn from at the end.
    if (m != best_move) searched.add(m, mv.capture_or_promotion);
  }

  return end_node<Kind>(pos, ss, n, best_move, move_count, searched);
}

template Value move_loop<PV>(Position&, SearchStackEntry*, NodeFrame&);
template Value move_loop<NonPV>(Position&, SearchStackEntry*, NodeFrame&);

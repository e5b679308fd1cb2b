#include "search/iterative_deepening.h"

#include <algorithm>
#include <cstdlib>

#include "eval/piece_values.h"
#include "platform/clock.h"
#include "search/search_report.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "uci/console.h"

namespace {

// Depth skipping of the helper threads: helper i uses entry (i - 1) mod 20.
constexpr int SkipPhase[20] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int SkipSize[20] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

// Aspiration windows start this wide around the previous score.
constexpr Value AspirationDelta = 20;
// After this long the search reports every line and bound as it goes.
constexpr int64_t ReportEveryLineAfter = 3000;
// "Analysis ICC" searches two lines, "Deep Analysis ICC" every move.
constexpr size_t AnalysisIccLines = 2;
constexpr size_t DeepAnalysisLines = 256;
// A weakened player still looks at a few moves to choose among.
constexpr size_t SkillMinimumLines = 4;

bool stopped() { return Threads.stop_flag.load(std::memory_order_relaxed); }

// The optimism value v favours the root side to move; the packed score is
// from white's point of view.
Score packed_optimism(Value v, Color root_side) {
  Score s = pack_score(v, v / 2);
  return root_side == White ? s : -s;
}

Value optimism_base(const Position& root) {
  Value base = PawnValueEg * Settings.optimism / 100;
  if (!Limits.infinite && !Settings.analysis_mode) return base;
  Color us = root.side_to_move();
  switch (Settings.analysis_bias) {
    case BiasOff: return 0;
    case BiasWhite: return us == Black ? -base : base;
    case BiasBlack: return us == White ? -base : base;
    default: return base;
  }
}

size_t multi_pv_count(size_t root_move_count, bool skill_active) {
  size_t count = static_cast<size_t>(std::max(Settings.multi_pv, 1));
  if (Settings.analysis_icc) count = AnalysisIccLines;
  if (Settings.deep_analysis_icc) count = DeepAnalysisLines;
  if (skill_active) count = std::max(count, SkillMinimumLines);
  return std::min(count, root_move_count);
}

SkillRandom& skill_random() {
  // Seeded once per run, at the first weakened search.
  // A zero state would stay zero, so that one clock reading is moved off it.
  static SkillRandom random{now_ms() != 0 ? static_cast<uint64_t>(now_ms()) : 1};
  return random;
}

void print_info(const Position& root, Depth depth, Value alpha, Value beta) {
  std::string text = pv_info_line(root, depth, alpha, beta);
  if (!text.empty()) sync_println(text);
}

}  // namespace

bool helper_skips_depth(size_t index, Depth depth) {
  if (index == 0) return false;
  size_t k = (index - 1) % 20;
  return ((depth + SkipPhase[k]) / SkipSize[k]) % 2 == 1;
}

size_t skill_choice(const RootMoves& moves, size_t n, int level, SkillRandom& random) {
  Value top = moves[0].score;
  int delta = std::min(top - moves[n - 1].score, PawnValueMg);
  int weakness = 120 - 2 * level;
  int best_candidate = -InfiniteValue;
  size_t best = 0;
  for (size_t i = 0; i < n; ++i) {
    uint32_t r = random.next();
    uint32_t push = static_cast<uint32_t>((top - moves[i].score) * weakness) +
                    static_cast<uint32_t>(delta) * (r % static_cast<uint32_t>(weakness));
    int candidate = moves[i].score + static_cast<int>(push >> 7);
    if (candidate >= best_candidate) {
      best_candidate = candidate;
      best = i;
    }
  }
  return best;
}

void Thread::search() {
  if (root_moves.empty()) return;

  // Seven entries before the root, so that (ss - 7) is always valid; each
  // points its continuation history at the slice of "no move yet".
  SearchStackEntry stack[StackSize] = {};
  Move pv[SearchPlyLimit + 1];
  SearchStackEntry* ss = stack + StackLeadingEntries;
  for (int i = 1; i <= StackLeadingEntries; ++i)
    (ss - i)->continuation_history = &continuation_history[NoPiece][0];
  ss->pv = pv;

  MainThread* main = as_main();
  Value best_value = -InfiniteValue, alpha = -InfiniteValue, beta = InfiniteValue;
  Value delta = -InfiniteValue;
  if (main) main->best_move_changes = 0;
  Move last_best_move = NoMove;
  Depth last_best_move_depth = 0;
  double time_reduction = 1.0;

  bool skill_active = Settings.skill_level < FullSkillLevel;
  Move skill_move = NoMove;
  size_t multi_pv = multi_pv_count(root_moves.size(), skill_active);

  Color us = root_pos.side_to_move();
  Value base_optimism = optimism_base(root_pos);
  optimism = packed_optimism(base_optimism, us);

  while (++root_depth < SearchPlyLimit && !stopped() &&
         !(main && Limits.depth && root_depth > Limits.depth)) {
    if (helper_skips_depth(index, root_depth)) continue;

    // Old changes count less and less towards the instability of the move.
    if (main) main->best_move_changes *= 0.517;
    for (RootMoveInfo& m : root_moves) m.previous_score = m.score;

    size_t pv_first = 0;
    pv_last = 0;
    for (pv_index = 0; pv_index < multi_pv && !stopped(); ++pv_index) {
      // Moves of equal tablebase rank form one group, searched together.
      if (pv_index == pv_last) {
        pv_first = pv_last;
        for (pv_last++; pv_last < root_moves.size(); pv_last++)
          if (root_moves[pv_last].tb_rank != root_moves[pv_first].tb_rank) break;
      }
      sel_depth = 0;

      // From depth 5 the window narrows around the line's previous score,
      // and the optimism follows that score.
      if (root_depth >= 5) {
        Value p = root_moves[pv_index].previous_score;
        alpha = std::max(p - AspirationDelta, -InfiniteValue);
        beta = std::min(p + AspirationDelta, InfiniteValue);
        delta = AspirationDelta;
        Value v = base_optimism + p * 88 / (std::abs(p) + 200);
        optimism = packed_optimism(v, us);
      }

      // Widen the window on each failure until the value falls inside it.
      // After a fail high the main thread tries a shallower re-search.
      int failed_high = 0;
      for (;;) {
        Depth depth = std::max(1, root_depth - failed_high);
        best_value = alpha_beta<PV>(root_pos, ss, alpha, beta, depth, false);
        std::stable_sort(root_moves.begin() + pv_index, root_moves.begin() + pv_last);
        if (stopped()) break;

        if (main && multi_pv == 1 && (best_value <= alpha || best_value >= beta) &&
            elapsed() > ReportEveryLineAfter)
          print_info(root_pos, root_depth, alpha, beta);

        if (best_value <= alpha) {
          beta = (alpha + beta) / 2;
          alpha = std::max(best_value - delta, -InfiniteValue);
          failed_high = 0;
          if (main) {
            main->stop_on_ponder_hit.store(false);
            std::atomic_thread_fence(std::memory_order_seq_cst);
          }
        } else if (best_value >= beta) {
          beta = std::min(best_value + delta, InfiniteValue);
          if (main) ++failed_high;
        } else {
          break;
        }
        delta += delta / 4 + 5;
      }

      std::stable_sort(root_moves.begin() + pv_first, root_moves.begin() + pv_index + 1);
      if (main && (stopped() || pv_index + 1 == multi_pv || elapsed() > ReportEveryLineAfter))
        print_info(root_pos, root_depth, alpha, beta);
    }

    if (!stopped()) completed_depth = root_depth;
    if (root_moves[0].pv[0] != last_best_move) {
      last_best_move = root_moves[0].pv[0];
      last_best_move_depth = root_depth;
    }

    // Any thread that finds the asked-for mate ends the search.
    if (Limits.mate && best_value >= MateBoundValue &&
        MateValue - best_value <= 2 * int64_t(Limits.mate))
      stop_search();

    if (!main) continue;
    if (skill_active && root_depth == Settings.skill_level + 1)
      skill_move =
          root_moves[skill_choice(root_moves, multi_pv, Settings.skill_level, skill_random())]
              .pv[0];

    if (Limits.time_managed() && !stopped() && !main->stop_on_ponder_hit.load()) {
      IterationClock clock{main->previous_score,
                           best_value,
                           completed_depth,
                           last_best_move_depth,
                           main->previous_time_reduction,
                           main->best_move_changes,
                           root_moves.size(),
                           elapsed(),
                           Time.planned_time};
      if (iteration_time_is_up(clock, time_reduction)) {
        // While pondering the answer waits for "ponderhit".
        if (main->ponder.load()) {
          main->stop_on_ponder_hit.store(true);
          std::atomic_thread_fence(std::memory_order_seq_cst);
        } else {
          stop_search();
        }
      }
    }
  }

  if (!main) return;
  main->previous_time_reduction = time_reduction;
  if (!skill_active) return;
  if (skill_move == NoMove)
    skill_move =
        root_moves[skill_choice(root_moves, multi_pv, Settings.skill_level, skill_random())].pv[0];
  auto chosen = std::find(root_moves.begin(), root_moves.end(), skill_move);
  if (chosen != root_moves.end()) std::swap(root_moves[0], *chosen);
}

#include "search/iterative_deepening.h"

#include <algorithm>
#include <cstdlib>

#include "board/piece_values.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "search/search_report.h"
#include "search/search_request.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"

namespace {

// Depth skipping of the helper threads: helper i uses entry (i - 1) mod
// SkipPatterns.
constexpr size_t SkipPatterns = 20;
constexpr int SkipPhase[SkipPatterns] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3,
                                         4, 5, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int SkipSize[SkipPatterns] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};

// "Skill Level": the weakness of level 0, less this much per level.
constexpr int SkillWeakness = 120;
constexpr int SkillWeaknessPerLevel = 2;

// Aspiration windows: from this depth they start this wide around the
// line's previous score, and the optimism follows that score.
constexpr Depth AspirationDepth = 5;
constexpr Value AspirationDelta = 20;
constexpr Value OptimismScale = 88;
constexpr Value OptimismDamping = 200;
// Old best-move changes count less and less towards the instability.
constexpr double BestMoveChangeDecay = 0.517;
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
  Value base = PawnValueEg * Request.settings.optimism / 100;
  if (!Request.limits.infinite && !Request.settings.analysis_mode) return base;
  Color us = root.side_to_move();
  switch (Request.settings.analysis_bias) {
    case BiasOff: return 0;
    case BiasWhite: return us == Black ? -base : base;
    case BiasBlack: return us == White ? -base : base;
    default: return base;
  }
}

size_t multi_pv_count(size_t root_move_count, bool skill_active) {
  size_t count = static_cast<size_t>(std::max(Request.settings.multi_pv, 1));
  if (Request.settings.analysis_icc) count = AnalysisIccLines;
  if (Request.settings.deep_analysis_icc) count = DeepAnalysisLines;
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

// The value of a line and the window it was last searched in.
struct LineResult {
  Value value;
  Value alpha;
  Value beta;
};

// Aspiration search of the line at pv_index: the window widens on each
// failure until the value falls inside it; after a fail high the main
// thread tries a shallower re-search.
LineResult search_line(Thread& thread, SearchStackEntry* ss, size_t multi_pv, Value base_optimism) {
  MainThread* main = thread.as_main();
  RootMoves& moves = thread.root_moves;
  Value alpha = -InfiniteValue, beta = InfiniteValue, delta = -InfiniteValue;
  if (thread.root_depth >= AspirationDepth) {
    Value p = moves[thread.pv_index].previous_score;
    alpha = std::max(p - AspirationDelta, -InfiniteValue);
    beta = std::min(p + AspirationDelta, InfiniteValue);
    delta = AspirationDelta;
    Value v = base_optimism + p * OptimismScale / (std::abs(p) + OptimismDamping);
    thread.eval_state.optimism = packed_optimism(v, thread.root_pos.side_to_move());
  }

  Value value;
  int failed_high = 0;
  for (;;) {
    Depth depth = std::max(1, thread.root_depth - failed_high);
    value = alpha_beta<PV>(thread.root_pos, ss, alpha, beta, depth, false);
    std::stable_sort(moves.begin() + thread.pv_index, moves.begin() + thread.pv_last);
    if (stopped()) break;

    if (main && multi_pv == 1 && (value <= alpha || value >= beta) &&
        elapsed() > ReportEveryLineAfter)
      print_info(thread.root_pos, thread.root_depth, alpha, beta);

    if (value <= alpha) {
      beta = (alpha + beta) / 2;
      alpha = std::max(value - delta, -InfiniteValue);
      failed_high = 0;
      if (main) main->stop_on_ponder_hit.store(false);
    } else if (value >= beta) {
      beta = std::min(value + delta, InfiniteValue);
      if (main) ++failed_high;
    } else {
      break;
    }
    delta += delta / 4 + 5;
  }
  return {value, alpha, beta};
}

// The move a weakened player picks among the first lines.
Move skill_pick(const Thread& thread, size_t multi_pv) {
  const RootMoves& moves = thread.root_moves;
  return moves[skill_choice(moves, multi_pv, Request.settings.skill_level, skill_random())].pv[0];
}

// The time decision after an iteration of a clock-managed search: the
// search ends when the best move is settled enough; while pondering the
// answer waits for "ponderhit" instead.
void decide_time(MainThread& main, Value best_value, Depth last_best_move_depth,
                 double& time_reduction) {
  if (!Request.limits.time_managed() || stopped() || main.stop_on_ponder_hit.load()) return;
  const IterationClock clock{.previous_score = main.previous_score,
                             .best_value = best_value,
                             .completed_depth = main.completed_depth,
                             .last_best_move_depth = last_best_move_depth,
                             .previous_time_reduction = main.previous_time_reduction,
                             .best_move_changes = main.best_move_changes,
                             .root_move_count = main.root_moves.size(),
                             .elapsed = elapsed(),
                             .planned_time = Request.time.planned_time};
  if (!iteration_time_is_up(clock, time_reduction)) return;
  if (main.ponder.load())
    main.stop_on_ponder_hit.store(true);
  else
    stop_search();
}

}  // namespace

bool helper_skips_depth(size_t index, Depth depth) {
  if (index == 0) return false;
  size_t k = (index - 1) % SkipPatterns;
  return ((depth + SkipPhase[k]) / SkipSize[k]) % 2 == 1;
}

size_t skill_choice(const RootMoves& moves, size_t n, int level, SkillRandom& random) {
  Value top = moves[0].score;
  int delta = std::min(top - moves[n - 1].score, PawnValueMg);
  int weakness = SkillWeakness - SkillWeaknessPerLevel * level;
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
  if (!histories_in_use) {
    // Alongside other threads, a first write to each page of the tables
    // would stop them all (see fault_in_pages); alone, the thread lets its
    // tables fault in as it goes and holds only the pages it uses.
    if (Threads.threads.size() > 1)
      fault_in_pages(&counter_moves, reinterpret_cast<char*>(&eval_state + 1) -
                                         reinterpret_cast<char*>(&counter_moves));
    histories_in_use = true;
  }

  // Seven entries before the root, so that (ss - 7) is always valid; each
  // points its continuation history at the slice of "no move yet".
  SearchStackEntry stack[StackSize] = {};
  Move pv[SearchPlyLimit + 1];
  SearchStackEntry* ss = stack + StackLeadingEntries;
  for (int i = 1; i <= StackLeadingEntries; ++i)
    (ss - i)->continuation_history = &continuation_history[NoPiece][0];
  ss->pv = pv;

  MainThread* main = as_main();
  if (main) main->best_move_changes = 0;
  LineResult line{-InfiniteValue, -InfiniteValue, InfiniteValue};
  Move last_best_move = NoMove;
  Depth last_best_move_depth = 0;
  double time_reduction = 1.0;

  bool skill_active = Request.settings.skill_level < FullSkillLevel;
  Move skill_move = NoMove;
  size_t multi_pv = multi_pv_count(root_moves.size(), skill_active);

  Value base_optimism = optimism_base(root_pos);
  eval_state.optimism = packed_optimism(base_optimism, root_pos.side_to_move());

  while (++root_depth < SearchPlyLimit && !stopped() &&
         !(main && Request.limits.depth && root_depth > Request.limits.depth)) {
    if (helper_skips_depth(index, root_depth)) continue;

    if (main) main->best_move_changes *= BestMoveChangeDecay;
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

      line = search_line(*this, ss, multi_pv, base_optimism);

      std::stable_sort(root_moves.begin() + pv_first, root_moves.begin() + pv_index + 1);
      if (main && (stopped() || pv_index + 1 == multi_pv || elapsed() > ReportEveryLineAfter))
        print_info(root_pos, root_depth, line.alpha, line.beta);
    }

    if (!stopped()) completed_depth = root_depth;
    if (root_moves[0].pv[0] != last_best_move) {
      last_best_move = root_moves[0].pv[0];
      last_best_move_depth = root_depth;
    }

    // Any thread that finds the asked-for mate ends the search.
    if (Request.limits.mate && line.value >= MateBoundValue &&
        MateValue - line.value <= 2 * int64_t(Request.limits.mate))
      stop_search();

    if (!main) continue;
    if (skill_active && root_depth == Request.settings.skill_level + 1)
      skill_move = skill_pick(*this, multi_pv);
    decide_time(*main, line.value, last_best_move_depth, time_reduction);
  }

  if (!main) return;
  main->previous_time_reduction = time_reduction;
  if (!skill_active) return;
  if (skill_move == NoMove) skill_move = skill_pick(*this, multi_pv);
  auto chosen = std::find(root_moves.begin(), root_moves.end(), skill_move);
  if (chosen != root_moves.end()) std::swap(root_moves[0], *chosen);
}

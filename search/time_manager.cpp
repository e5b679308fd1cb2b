#include "search/time_manager.h"

#include <algorithm>
#include <cmath>

#include "platform/clock.h"
#include "search/search_types.h"
#include "search/thread_pool.h"

namespace {

// Optimum: this move's share only; maximum: up to 7.3 times the share, or a
// third of the time meant for the later moves.
constexpr double OptimumMaxRatio = 1.0, OptimumStealRatio = 0.0;
constexpr double MaximumMaxRatio = 7.3, MaximumStealRatio = 0.34;
constexpr int MovesToGoHorizon = 50;
// The poll interval in nodes; short node limits are checked more often.
constexpr int PollInterval = 1024;
// Stop a little before the hard limit, so the answer is out in time.
constexpr int64_t CeilingMargin = 9;

// Clocks from "go" are clamped to about 35 years, so that the sums and
// products below cannot overflow whatever the numbers say.
constexpr int64_t LongestClock = int64_t(1) << 40;

// This move's part of time_left, from its weight and the summed weights of
// the later moves.
int64_t weighted_share(int64_t time_left, double move_weight, double other_weight, double max_ratio,
                       double steal_ratio) {
  double share_a = max_ratio * move_weight / (max_ratio * move_weight + other_weight);
  double share_b = (move_weight + steal_ratio * other_weight) / (move_weight + other_weight);
  return static_cast<int64_t>(time_left * std::min(share_a, share_b));
}

double move_weight(int ply, int slow_mover) { return ply_weight(ply) * slow_mover / 100; }

}  // namespace

double ply_weight(int ply) {
  return std::pow(1.0 + std::exp((ply - 64.5) / 6.85), -0.171) + 2.2250738585072014e-308;
}

int64_t time_share(int64_t time_left, int moves_to_go, int ply, int slow_mover, double max_ratio,
                   double steal_ratio) {
  double other_weight = 0;
  for (int k = 1; k < moves_to_go; ++k) other_weight += ply_weight(ply + 2 * k);
  return weighted_share(time_left, move_weight(ply, slow_mover), other_weight, max_ratio,
                        steal_ratio);
}

TimeManager plan_time(SearchLimits& limits, Color us, int game_ply, const SearchSettings& settings,
                      int64_t& node_budget) {
  int64_t minimum_time = settings.minimum_thinking_time;
  int64_t overhead = settings.move_overhead;
  int slow_mover = settings.slow_mover;
  int64_t nodes_per_ms = settings.nodes_per_ms;
  limits.time[us] = std::clamp(limits.time[us], -LongestClock, LongestClock);
  limits.inc[us] = std::clamp(limits.inc[us], -LongestClock, LongestClock);

  // Under "nodestime" the clock counts nodes: the budget starts from the
  // first clock of the game and then lives on from move to move.
  if (nodes_per_ms != 0) {
    if (node_budget == 0) node_budget = nodes_per_ms * limits.time[us];
    limits.time[us] = node_budget;
    limits.inc[us] *= nodes_per_ms;
    limits.nodes_per_ms = nodes_per_ms;
  }

  TimeManager plan;
  plan.start_time = limits.start_time;
  plan.planned_time = plan.time_ceiling = std::max(limits.time[us], minimum_time);

  int horizon = limits.moves_to_go >= 1 && limits.moves_to_go <= MovesToGoHorizon
                    ? limits.moves_to_go
                    : MovesToGoHorizon;
  // time_share for every horizon h, with the later moves' weights summed as
  // h grows (in the same order, so to the same bits) rather than anew for
  // each h and each share: a handful of weights instead of thousands.
  const double weight = move_weight(game_ply, slow_mover);
  double other_weight = 0;
  for (int h = 1; h <= horizon; ++h) {
    if (h > 1) other_weight += ply_weight(game_ply + 2 * (h - 1));
    int64_t time_left =
        limits.time[us] + limits.inc[us] * (h - 1) - overhead * (2 + std::min(h, 40));
    time_left = std::max<int64_t>(time_left, 0);
    int64_t t1 = minimum_time + weighted_share(time_left, weight, other_weight, OptimumMaxRatio,
                                               OptimumStealRatio);
    int64_t t2 = minimum_time + weighted_share(time_left, weight, other_weight, MaximumMaxRatio,
                                               MaximumStealRatio);
    plan.planned_time = std::min(plan.planned_time, t1);
    plan.time_ceiling = std::min(plan.time_ceiling, t2);
  }

  if (settings.ponder_option) plan.planned_time += plan.planned_time / 4;
  return plan;
}

int64_t elapsed() {
  if (Request.limits.nodes_per_ms != 0) return static_cast<int64_t>(total_nodes());
  return now_ms() - Request.time.start_time;
}

void poll_limits(MainThread& main) {
  main.poll_countdown =
      Request.limits.nodes != 0
          ? static_cast<int>(std::min<uint64_t>(Request.limits.nodes / PollInterval, PollInterval))
          : PollInterval;
  int64_t e = elapsed();
  if (main.ponder.load()) return;

  bool stop = false;
  if (Request.limits.time_managed())
    stop = e >= Request.time.time_ceiling - CeilingMargin || main.stop_on_ponder_hit.load();
  else
    stop = (Request.limits.move_time != 0 && e >= Request.limits.move_time) ||
           (Request.limits.nodes != 0 && total_nodes() >= Request.limits.nodes);
  if (stop) stop_search();
}

bool iteration_time_is_up(const IterationClock& clock, double& time_reduction) {
  double falling_eval = (306 + 9 * (clock.previous_score - clock.best_value)) / 581.0;
  falling_eval = std::clamp(falling_eval, 0.5, 1.5);
  time_reduction = clock.completed_depth - clock.last_best_move_depth > 10 ? 1.95 : 1.0;
  double reduction = std::pow(clock.previous_time_reduction, 0.528) / time_reduction;
  double instability = 1 + clock.best_move_changes;
  return clock.root_move_count == 1 ||
         clock.elapsed > clock.planned_time * falling_eval * reduction * instability;
}

// The clock of a search: the soft and hard budgets planned from the "go"
// limits, "nodestime", and the checks that stop a search in time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "search/search_limits.h"
#include "search/search_settings.h"

struct MainThread;

// The budgets of one search, in milliseconds since its start (nodes under
// "nodestime").
struct TimeManager {
  int64_t start_time = 0;
  int64_t planned_time = 0;
  int64_t time_ceiling = 0;
};

// Plans the budgets of a search from its limits and the clock settings,
// before the search is handed over. Under "nodestime" it rewrites the side's
// time, increment and nodes_per_ms of the limits into nodes: the time is the
// node budget, which the caller carries from move to move (0 starts it from
// this clock).
TimeManager plan_time(SearchLimits& limits, Color us, int game_ply, const SearchSettings& settings,
                      int64_t& node_budget);
// Milliseconds since "go" (nodes under "nodestime").
int64_t elapsed();
// Main thread, when its poll countdown runs out: stops the search at the
// hard limits.
void poll_limits(MainThread& main);

// Weight of the game ply in the share of the remaining time; never 0.
double ply_weight(int ply);
// The part of time_left this move may use out of moves_to_go moves.
int64_t time_share(int64_t time_left, int moves_to_go, int ply, int slow_mover, double max_ratio,
                   double steal_ratio);

// Between iterations of a clock-managed search: whether the best move is
// settled enough to stop. Returns the time reduction of this iteration.
struct IterationClock {
  Value previous_score;
  Value best_value;
  Depth completed_depth;
  Depth last_best_move_depth;
  double previous_time_reduction;
  double best_move_changes;
  size_t root_move_count;
  int64_t elapsed;
  int64_t planned_time;
};
// Whether the iteration rule wants the search to end; time_reduction gets
// the factor to carry into the next search.
bool iteration_time_is_up(const IterationClock& clock, double& time_reduction);

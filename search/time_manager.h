// The clock of a search: the soft and hard budgets planned from the "go"
// limits, "nodestime", and the checks that stop a search in time.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "search/search_limits.h"

struct TimeManager {
  int64_t node_budget = 0;
  int64_t start_time = 0;
  int64_t planned_time = 0;
  int64_t time_ceiling = 0;
};

extern TimeManager Time;

// Plans the budgets of a search; may rewrite the side's time, increment and
// nodes_per_ms of the limits (under "nodestime").
void plan_time(SearchLimits& limits, Color us, int game_ply);
// Milliseconds since "go" (nodes under "nodestime").
int64_t elapsed();
// Main thread, when its poll countdown runs out: stops the search at the
// hard limits.
void poll_limits();

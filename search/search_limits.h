// The limits of one search as the "go" command gives them.
#pragma once

#include <cstdint>
#include <vector>

#include "board/types.h"

struct SearchLimits {
  std::vector<Move> search_moves;
  int64_t time[2] = {0, 0};
  int64_t inc[2] = {0, 0};
  int64_t nodes_per_ms = 0;
  int64_t move_time = 0;
  int64_t start_time = 0;
  int moves_to_go = 0;
  int depth = 0;
  int mate = 0;
  int perft = 0;
  int infinite = 0;
  uint64_t nodes = 0;

  // Without any of these the search runs on the clock.
  bool time_managed() const {
    return move_time == 0 && nodes == 0 && mate == 0 && depth == 0 && perft == 0 && infinite == 0;
  }
};

// Decisions of the main thread after a search: which thread's result is
// played.
#pragma once

#include <cstddef>

#include "board/types.h"

// One thread's result as the vote sees it.
struct VoteBallot {
  Move move;
  Value score;
  Depth completed_depth;
};

// Index of the elected ballot; ballot 0 is the main thread's, which wins
// unless another move gathers strictly more votes.
size_t elect_thread(const VoteBallot* ballots, size_t count);

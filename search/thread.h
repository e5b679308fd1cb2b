// A search thread's own data. Every thread owns its evaluation caches and
// counters; the only writes other threads see are the atomic counters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"
#include "eval/eval_caches.h"

struct Thread {
  explicit Thread(size_t idx = 0) : index(idx) {}
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  size_t index;
  std::atomic<uint64_t> nodes{0};
  std::atomic<uint64_t> tb_hits{0};
  // Packed bonus added to every evaluation of this thread, from white's
  // point of view; the search sets it to favour the root side to move.
  Score optimism = 0;
  EvalCaches eval_caches;
};

// A search thread's own data. Every thread owns its evaluation caches and
// counters; the only writes other threads see are the atomic counters.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "board/types.h"
#include "eval/eval_caches.h"
#include "platform/memory.h"

// Threads are always made with new: their storage comes zero-filled from the
// system, which is what the caches expect, and a thread that never evaluates
// never touches (or pays for) the pages of its caches.
struct Thread {
  explicit Thread(size_t idx = 0) : index(idx) {}
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  static void* operator new(size_t size) { return zeroed_storage(size); }
  static void* operator new(size_t size, std::align_val_t) { return zeroed_storage(size); }
  static void operator delete(void* block, size_t size) { free_pages(block, size); }
  static void operator delete(void* block, size_t size, std::align_val_t) { free_pages(block, size); }

  size_t index;
  std::atomic<uint64_t> nodes{0};
  std::atomic<uint64_t> tb_hits{0};
  // Packed bonus added to every evaluation of this thread, from white's
  // point of view; the search sets it to favour the root side to move.
  Score optimism = 0;
  EvalCaches eval_caches;

 private:
  static void* zeroed_storage(size_t size) {
    if (void* block = allocate_zeroed_pages(size)) return block;
    std::fprintf(stderr, "Failed to allocate %zu bytes for a search thread\n", size);
    std::exit(1);
  }
};

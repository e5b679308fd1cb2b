// A search thread and its own data. Every thread owns its root position, root
// moves, history tables, evaluation state and counters; the only values other
// threads read while it runs are the two counters. Its positions reach it
// through the board's hook record (node counter, prefetch targets, evaluation
// state).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "board/history.h"
#include "board/position.h"
#include "board/thread_hooks.h"
#include "board/types.h"
#include "eval/eval_state.h"
#include "platform/memory.h"
#include "platform/native_thread.h"
#include "search/search_types.h"

// Threads are always made with new: their storage comes zero-filled from the
// system, which is what the caches and histories expect, and a thread that
// never evaluates never touches (or pays for) the pages of its caches.
// Tag of a thread object that only owns caches and histories (the command
// loop's position evaluates with them) and never starts a native thread.
struct CacheOwnerOnly {};

struct MainThread;

struct Thread : ThreadHooks {
  // A thread told to bind binds its native thread to a node first.
  explicit Thread(size_t idx = 0, bool bind = false);
  Thread(size_t idx, CacheOwnerOnly);
  virtual ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  static void* operator new(size_t size) { return zeroed_storage(size); }
  static void* operator new(size_t size, std::align_val_t) { return zeroed_storage(size); }
  static void operator delete(void* block, size_t size) { free_pages(block, size); }
  static void operator delete(void* block, size_t size, std::align_val_t) {
    free_pages(block, size);
  }

  // Iterative deepening of the root position; runs once per "go".
  virtual void search();
  void wake_for_search();
  void wait_until_idle();
  void clear_histories();
  // The parking loop of the native thread.
  void wait_for_work();
  // Joins the native thread of an idle thread and starts a new one, which
  // binds itself as told, like a newly made thread.
  void restart_native_thread(bool bind);

  // This thread as the main thread, or null. Only MainThread's constructor
  // sets it, so neither a helper nor a cache-only thread (which may have
  // index 0 too) ever passes for the main thread.
  MainThread* as_main() const { return main_identity; }

  std::mutex mutex;
  std::condition_variable condition;
  size_t index;
  bool bind_to_node = false;
  bool exit = false;
  bool searching = true;
  NativeThread native;

  size_t pv_index = 0;
  size_t pv_last = 0;
  int sel_depth = 0;
  int nmp_ply = 0;
  int nmp_color = 0;
  std::atomic<uint64_t> tb_hits{0};
  Position root_pos;
  RootMoves root_moves;
  Depth root_depth = 0;
  Depth completed_depth = 0;

  CounterMoveTable counter_moves;
  QuietHistory quiet_history;
  CaptureHistory capture_history;
  MovePairHistory continuation_history;
  // Set by the first search (which, with other threads about, first faults
  // in the pages of everything from counter_moves to the end of
  // eval_state): from then on the histories' pages are in use.
  bool histories_in_use = false;

  // The caches and the optimism of every evaluation on this thread.
  EvalState eval_state;

 protected:
  MainThread* main_identity = nullptr;

 private:
  // Points the hooks at this thread's caches and the shared hash table.
  void fill_hooks();
  static void* zeroed_storage(size_t size) {
    if (void* block = allocate_zeroed_pages(size)) return block;
    std::fprintf(stderr, "Failed to allocate %zu bytes for a search thread\n", size);
    std::exit(1);
  }
};

struct MainThread : Thread {
  explicit MainThread(size_t idx = 0, bool bind = false) : Thread(idx, bind) {
    main_identity = this;
  }
  void search() override;

  double best_move_changes = 0;
  double previous_time_reduction = 1.0;
  Value previous_score = InfiniteValue;
  int poll_countdown = 0;
  std::atomic<bool> stop_on_ponder_hit{false};
  std::atomic<bool> ponder{false};
};

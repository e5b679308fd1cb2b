#include "search/thread.h"

#include <cstring>

#include "search/thread_binding.h"
#include "search/thread_pool.h"
#include "tt/transposition_table.h"

namespace {

void run_wait_for_work(void* thread) { static_cast<Thread*>(thread)->wait_for_work(); }

void prefetch_table_slot(Key key) { TT.prefetch(key); }

void start_or_exit(Thread& thread) {
  if (!start_native_thread(thread.native, run_wait_for_work, &thread)) {
    std::fprintf(stderr, "Failed to start search thread %zu\n", thread.index);
    std::exit(1);
  }
}

// Tells a started native thread to leave its parking loop and joins it.
void end_native_thread(Thread& thread) {
  {
    std::lock_guard<std::mutex> lock(thread.mutex);
    thread.exit = true;
  }
  thread.wake_for_search();
  join_native_thread(thread.native);
}

}  // namespace

Thread::Thread(size_t idx, bool bind) : index(idx), bind_to_node(bind) {
  fill_hooks();
  start_or_exit(*this);
  // The caches come zero-filled with the storage; the endgame registry is
  // built by the first evaluation on this thread.
  wait_until_idle();
}

Thread::Thread(size_t idx, CacheOwnerOnly) : index(idx), searching(false) { fill_hooks(); }

void Thread::fill_hooks() {
  attach_eval_state(*this, eval_state);
  hash_prefetch = prefetch_table_slot;
  owner = this;
}

Thread::~Thread() {
  if (native.started) end_native_thread(*this);
}

void Thread::restart_native_thread(bool bind) {
  if (native.started) end_native_thread(*this);
  {
    std::lock_guard<std::mutex> lock(mutex);
    bind_to_node = bind;
    exit = false;
    searching = true;
  }
  start_or_exit(*this);
  // Not wait_until_idle: nothing runs yet that a wait would have to stop.
  std::unique_lock<std::mutex> lock(mutex);
  condition.wait(lock, [this] { return !searching; });
}

void Thread::wait_for_work() {
  if (bind_to_node) bind_search_thread(index);
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex);
    searching = false;
    condition.notify_all();
    condition.wait(lock, [this] { return searching; });
    if (exit) return;
    lock.unlock();
    search();
  }
}

void Thread::wake_for_search() {
  std::lock_guard<std::mutex> lock(mutex);
  searching = true;
  condition.notify_all();
}

void Thread::wait_until_idle() {
  std::unique_lock<std::mutex> lock(mutex);
  // Analysis and pondering end only on "stop" or "ponderhit", which a command
  // loop waiting here could never read: a wait for the main thread ends them.
  if (searching && as_main() && native.started) stop_open_ended_search();
  condition.wait(lock, [this] { return !searching; });
}

void Thread::clear_histories() {
  std::memset(counter_moves, 0, sizeof(counter_moves));
  std::memset(quiet_history, 0, sizeof(quiet_history));
  std::memset(capture_history, 0, sizeof(capture_history));
  // A thread that has never searched gives the 2 MiB pair table back to the
  // system as zero pages, so it never pays for it. One that has searched
  // will again: zeroing in place spares it a page fault per page in its next
  // search.
  if (histories_in_use)
    std::memset(continuation_history, 0, sizeof(continuation_history));
  else
    zero_pages(continuation_history, sizeof(continuation_history));
  // Every stack entry points here before a move is made, so a lookup
  // through an empty ply reads -1.
  std::memset(continuation_history[NoPiece][0], 0xFF, sizeof(PieceSquareHistory));
}

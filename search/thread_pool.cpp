#include "search/thread_pool.h"

#include <algorithm>
#include <string>

#include "board/movegen.h"
#include "search/root_ranking.h"
#include "search/thread_binding.h"
#include "search/time_manager.h"
#include "syzygy/tbprobe.h"
#include "tt/transposition_table.h"

ThreadGroup Threads;
SearchRequest Request;

namespace {

MainThread* main_search_thread() {
  Thread* main = main_thread();
  return main ? main->as_main() : nullptr;
}

}  // namespace

Thread* main_thread() { return Threads.threads.empty() ? nullptr : Threads.threads[0].get(); }

void wait_for_search_finished() {
  if (Thread* main = main_thread()) main->wait_until_idle();
}

void set_thread_count(uint64_t n) {
  wait_for_search_finished();
  // The main thread survives a resize (only an empty pool loses it), so a
  // pointer to it taken between searches stays valid across "Threads". Its
  // native thread is made anew like every helper's, so that all of them bind
  // (or stay unbound) by the new count.
  size_t keep = n == 0 ? 0 : 1;
  while (Threads.threads.size() > keep) Threads.threads.pop_back();
  if (n == 0) {
    Threads.setup_states.reset();
    return;
  }
  const bool bind = binds_threads(n);
  if (Threads.threads.empty())
    Threads.threads.push_back(std::make_unique<MainThread>(0, bind));
  else
    Threads.threads[0]->restart_native_thread(bind);
  while (Threads.threads.size() < n)
    Threads.threads.push_back(std::make_unique<Thread>(Threads.threads.size(), bind));
  clear_threads();
}

ClearWorkers table_clear_workers() {
  uint64_t n = std::max<uint64_t>(Threads.threads.size(), 1);
  return ClearWorkers{n, binds_threads(n) ? bind_clear_thread : nullptr};
}

void clear_threads() {
  for (auto& thread : Threads.threads) thread->clear_histories();
  if (MainThread* main = main_search_thread()) {
    main->previous_time_reduction = 1.0;
    main->previous_score = InfiniteValue;
  }
}

void reset_search_state(const std::string& syzygy_path) {
  wait_for_search_finished();
  TT.clear(table_clear_workers());
  clear_threads();
  tb_init(syzygy_path);
}

void launch_search(SearchRequest request) {
  MainThread* main = main_search_thread();
  if (!main) return;
  main->wait_until_idle();

  Threads.stop_flag.store(false);
  main->stop_on_ponder_hit.store(false);
  main->ponder.store(request.ponder);
  Request = std::move(request);

  const Position& pos = Request.root;
  const SearchLimits& limits = Request.limits;
  RootMoves root_moves;
  for (const ScoredMove& m : MoveBuffer(pos)) {
    bool wanted = limits.search_moves.empty();
    for (Move s : limits.search_moves) wanted = wanted || s == m.move;
    if (wanted) root_moves.emplace_back(m.move);
  }
  Request.tablebases = TablebaseLimits{};
  if (!root_moves.empty()) {
    // The ranking makes and unmakes moves on a copy that shares the
    // position's records and history.
    Position ranked = pos;
    Request.tablebases = rank_root_moves(ranked, root_moves, Request.settings);
  }

  StateListPtr& states = Request.states;
  if (states && !states->empty()) Threads.setup_states = std::move(states);
  // A pool that never received a position has no records for the root: it
  // gets a fresh one, a copy of the position's own without its history.
  bool keep_history = Threads.setup_states && !Threads.setup_states->empty();
  if (!keep_history) {
    Threads.setup_states = std::make_unique<StateList>(1, *pos.state());
    Threads.setup_states->back().previous = nullptr;
  }

  // Each thread searches its own copy of the root, on the last record.
  for (auto& thread : Threads.threads) {
    thread->nmp_ply = 0;
    thread->tb_hits.store(0);
    thread->nodes.store(0);
    thread->root_depth = 0;
    thread->completed_depth = 0;
    thread->pv_index = thread->pv_last = 0;
    thread->root_moves = root_moves;
    thread->root_pos.copy_from(pos, &Threads.setup_states->back(), thread.get());
  }
  main->wake_for_search();
}

// The stop, ponder and stop-on-ponder-hit flags are stored sequentially
// consistent, which is a full fence of its own: no fence follows the stores.
// A search thread's view of everything else set up for it comes with the
// mutex of wake_for_search.
void stop_search() { Threads.stop_flag.store(true); }

void stop_open_ended_search() {
  MainThread* main = main_search_thread();
  if (main && (Request.limits.infinite || main->ponder.load())) stop_search();
}

void ponder_hit() {
  if (MainThread* main = main_search_thread()) main->ponder.store(false);
}

uint64_t total_nodes() {
  uint64_t sum = 0;
  for (auto& thread : Threads.threads) sum += thread->nodes.load(std::memory_order_relaxed);
  return sum;
}

uint64_t total_tb_hits() {
  uint64_t sum = 0;
  for (auto& thread : Threads.threads) sum += thread->tb_hits.load(std::memory_order_relaxed);
  return sum;
}

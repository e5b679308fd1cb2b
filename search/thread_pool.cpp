#include "search/thread_pool.h"

#include <algorithm>
#include <string>

#include "board/movegen.h"
#include "board/perft.h"
#include "syzygy/tbprobe.h"
#include "uci/console.h"
#include "uci/notation.h"
#include "uci/options.h"

ThreadGroup Threads;
SearchLimits Limits;

Thread* main_thread() { return Threads.threads.empty() ? nullptr : Threads.threads[0].get(); }

void set_thread_count(uint64_t n) {
  // The main thread keeps its address while the pool is resized: positions
  // set by the command loop name it as their owner.
  if (Thread* main = main_thread()) main->wait_until_idle();
  size_t keep = n == 0 ? 0 : 1;
  while (Threads.threads.size() > std::max<size_t>(keep, n)) Threads.threads.pop_back();
  if (n == 0) {
    Threads.setup_states.reset();
    return;
  }
  if (Threads.threads.empty()) Threads.threads.push_back(std::make_unique<MainThread>(0));
  while (Threads.threads.size() < n)
    Threads.threads.push_back(std::make_unique<Thread>(Threads.threads.size()));
  clear_threads();
}

void clear_threads() {
  for (auto& thread : Threads.threads) thread->clear_histories();
  if (auto* main = static_cast<MainThread*>(main_thread())) {
    main->previous_time_reduction = 1.0;
    main->previous_score = InfiniteValue;
  }
}

void reset_search_state() {
  if (option_value("NeverClearHash") != 0) return;
  if (Thread* main = main_thread()) main->wait_until_idle();
  clear_threads();
  tb_init(option_text("SyzygyPath"));
}

void launch_search(const Position& pos, StateListPtr& states, const SearchLimits& limits,
                   bool ponder) {
  auto* main = static_cast<MainThread*>(main_thread());
  if (!main) return;
  main->wait_until_idle();
  Threads.stop_flag.store(false);
  main->stop_on_ponder_hit.store(false);
  main->ponder.store(ponder);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  Limits = limits;

  RootMoves root_moves;
  for (const ScoredMove& m : MoveBuffer(pos)) {
    bool wanted = limits.search_moves.empty();
    for (Move s : limits.search_moves) wanted = wanted || s == m.move;
    if (wanted) root_moves.emplace_back(m.move);
  }

  if (states) Threads.setup_states = std::move(states);
  if (!Threads.setup_states) return;
  PositionState saved = Threads.setup_states->back();
  for (auto& thread : Threads.threads) {
    thread->nmp_ply = 0;
    thread->tb_hits.store(0);
    thread->nodes.store(0);
    thread->root_depth = 0;
    thread->root_moves = root_moves;
    thread->root_pos.set_from_fen(pos.fen(), pos.chess960(), &Threads.setup_states->back(),
                                  thread.get());
  }
  Threads.setup_states->back() = saved;
  main->wake_for_search();
}

void stop_search() {
  Threads.stop_flag.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void ponder_hit() {
  if (auto* main = static_cast<MainThread*>(main_thread())) main->ponder.store(false);
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

uint64_t total_nodes() {
  uint64_t sum = 0;
  for (auto& thread : Threads.threads) sum += thread->nodes.load();
  return sum;
}

uint64_t total_tb_hits() {
  uint64_t sum = 0;
  for (auto& thread : Threads.threads) sum += thread->tb_hits.load();
  return sum;
}

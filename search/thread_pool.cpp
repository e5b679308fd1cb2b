#include "search/thread_pool.h"

#include <string>

#include "board/movegen.h"
#include "board/perft.h"
#include "syzygy/tbprobe.h"
#include "uci/console.h"
#include "uci/notation.h"
#include "uci/options.h"

// Until the alpha-beta search lands, a "go" answers with the first legal root
// move; searches that last until "stop" (infinite, ponder) keep that answer
// pending until they are stopped. Perft is complete.

ThreadGroup Threads;
SearchLimits Limits;

namespace {

std::atomic<bool> main_ponder{false};
bool answer_pending = false;
std::string pending_answer;

void print_pending_answer() {
  if (!answer_pending) return;
  answer_pending = false;
  sync_println(pending_answer);
}

void run_perft(const Position& pos, int depth) {
  PositionState root_state;
  Position root;
  if (!root.set_from_fen(pos.fen(), pos.chess960(), &root_state, main_thread())) return;
  uint64_t total =
      perft(root, depth < 1 ? 1 : depth, [](const std::string& line) { sync_println(line); });
  if (Thread* main = main_thread()) main->nodes.store(total);
}

}  // namespace

Thread* main_thread() { return Threads.threads.empty() ? nullptr : Threads.threads[0].get(); }

void set_thread_count(uint64_t n) {
  print_pending_answer();
  // The main thread keeps its address while the pool is resized: positions
  // set by the command loop name it as their owner.
  if (n == 0) {
    while (!Threads.threads.empty()) Threads.threads.pop_back();
    Threads.setup_states.reset();
    return;
  }
  while (Threads.threads.size() > n) Threads.threads.pop_back();
  while (Threads.threads.size() < n)
    Threads.threads.push_back(std::make_unique<Thread>(Threads.threads.size()));
  clear_threads();
}

void clear_threads() {}

void reset_search_state() {
  if (option_value("NeverClearHash") != 0) return;
  print_pending_answer();
  clear_threads();
  tb_init(option_text("SyzygyPath"));
}

void launch_search(const Position& pos, StateListPtr& states, const SearchLimits& limits,
                   bool ponder) {
  // A search still waiting for "stop" ends before the next one starts.
  print_pending_answer();
  Threads.stop_flag.store(false);
  main_ponder.store(ponder);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  Limits = limits;

  MoveBuffer legal(pos);
  Move first = NoMove;
  for (const ScoredMove& m : legal) {
    bool wanted = limits.search_moves.empty();
    for (Move s : limits.search_moves) wanted = wanted || s == m.move;
    if (wanted) {
      first = m.move;
      break;
    }
  }

  if (states) Threads.setup_states = std::move(states);
  for (auto& thread : Threads.threads) {
    thread->nodes.store(0);
    thread->tb_hits.store(0);
  }

  if (limits.perft != 0) {
    run_perft(pos, limits.perft);
    return;
  }
  pending_answer = "bestmove " + move_to_text(first, pos.chess960());
  answer_pending = true;
  if (!ponder && !limits.infinite) print_pending_answer();
}

void stop_search() {
  Threads.stop_flag.store(true);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  print_pending_answer();
}

void ponder_hit() {
  main_ponder.store(false);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!Limits.infinite) print_pending_answer();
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

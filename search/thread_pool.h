// The search threads and what the command loop asks of them: resizing the
// pool, the new-game reset and launching a search on a position.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "search/search_request.h"
#include "search/thread.h"
#include "tt/transposition_table.h"

struct ThreadGroup {
  std::vector<std::unique_ptr<Thread>> threads;
  std::atomic<bool> stop_flag{false};
  // The states of the last position handed over by "go".
  StateListPtr setup_states;
};

extern ThreadGroup Threads;

// The main search thread: thread 0 while the pool is not empty.
Thread* main_thread();

// Blocks until the main thread is idle (no search or perft running).
void wait_for_search_finished();

// Resizes the pool to n threads (0 at exit empties it). The table is sized
// afterwards by the caller, so that it is placed after the threads' tables.
void set_thread_count(uint64_t n);
// The table's clearing workers: one per search thread, bound as they are.
ClearWorkers table_clear_workers();
void clear_threads();
// The new-game reset: waits for the search, clears the table and the
// histories and maps the tablebases of the path.
void reset_search_state(const std::string& syzygy_path);

// Starts a search (or a perft count of limits.perft plies) as requested,
// once the previous one has finished; every thread's root is a copy of the
// request's position.
void launch_search(SearchRequest request);

// "stop" and "quit": end the running search.
void stop_search();
// Stops a running search that would wait for "stop" or "ponderhit" (an
// infinite or pondering one); any other search is left to finish.
void stop_open_ended_search();
// "ponderhit": the opponent played the expected move.
void ponder_hit();

uint64_t total_nodes();
uint64_t total_tb_hits();

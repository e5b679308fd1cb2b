// The pool of search threads: resizing keeps the main thread, an empty pool
// has joined every thread, fresh histories read -1 through an empty ply, a
// search handed no states keeps the ones the pool holds, and a search hands
// its result to the requester instead of printing it.
#include "search/thread_pool.h"

#include <gtest/gtest.h>

#include "board/notation.h"
#include "platform/console.h"
#include "uci/options.h"
#include "uci/startup.h"

TEST(ThreadPool, ResizingKeepsTheMainThread) {
  if (!contains("Hash")) init_options();
  testing::internal::CaptureStdout();
  set_thread_count(3);
  Thread* main = main_thread();
  ASSERT_EQ(Threads.threads.size(), 3u);
  EXPECT_NE(dynamic_cast<MainThread*>(main), nullptr);
  EXPECT_EQ(dynamic_cast<MainThread*>(Threads.threads[1].get()), nullptr);
  // Only the main thread passes for it, never a helper or a cache-only
  // thread of the same index.
  EXPECT_EQ(main->as_main(), dynamic_cast<MainThread*>(main));
  EXPECT_EQ(Threads.threads[1]->as_main(), nullptr);
  EXPECT_EQ(std::make_unique<Thread>(0, CacheOwnerOnly{})->as_main(), nullptr);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Threads.threads[i]->index, i);

  set_thread_count(1);
  EXPECT_EQ(main_thread(), main);
  EXPECT_EQ(Threads.threads.size(), 1u);
  set_thread_count(2);
  EXPECT_EQ(main_thread(), main);

  set_thread_count(0);
  EXPECT_TRUE(Threads.threads.empty());
  EXPECT_EQ(main_thread(), nullptr);
  set_thread_count(1);
  testing::internal::GetCapturedStdout();
  ASSERT_NE(main_thread(), nullptr);
  EXPECT_FALSE(main_thread()->searching);
}

// Both ways of clearing: pages given back (a thread that never searched) and
// zeroing in place (one whose histories are in use).
TEST(ThreadPool, ClearedHistoriesReadMinusOneThroughAnEmptyPly) {
  for (bool in_use : {false, true}) {
    SCOPED_TRACE(in_use);
    std::unique_ptr<Thread> thread = std::make_unique<Thread>(5, CacheOwnerOnly{});
    thread->histories_in_use = in_use;
    thread->quiet_history[White][77] = 300;
    thread->continuation_history[3][9][4][20] = 12;
    thread->continuation_history[15][63][15][63] = -7;
    thread->clear_histories();
    EXPECT_EQ(thread->quiet_history[White][77], 0);
    EXPECT_EQ(thread->continuation_history[3][9][4][20], 0);
    EXPECT_EQ(thread->continuation_history[15][63][15][63], 0);
    for (int pc = 0; pc < 16; ++pc)
      for (int s = 0; s < 64; ++s) EXPECT_EQ(thread->continuation_history[NoPiece][0][pc][s], -1);
    EXPECT_EQ(thread->continuation_history[NoPiece][1][0][0], 0);
  }
}

TEST(ThreadPool, AnEmptyStateListKeepsTheHeldOne) {
  if (!contains("Hash")) init_options();
  init_tables();
  testing::internal::CaptureStdout();
  set_thread_count(1);
  auto owner = std::make_unique<Thread>(7, CacheOwnerOnly{});
  Position pos;
  StateListPtr states = std::make_unique<StateList>(1);
  ASSERT_TRUE(pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                               &states->back(), owner.get()));
  pos.make_move(move_from_text(pos, "e2e4"), states->emplace_back());
  // A perft of one ply: the root set-up without a search behind it.
  auto perft_request = [&](StateListPtr given) {
    SearchRequest request;
    request.root = pos;
    request.states = std::move(given);
    request.limits.perft = 1;
    return request;
  };
  launch_search(perft_request(std::move(states)));
  main_thread()->wait_until_idle();
  const StateList* held = Threads.setup_states.get();

  // No list at all, and a list without records: both keep the held one.
  for (bool empty_list : {false, true}) {
    StateListPtr given = empty_list ? std::make_unique<StateList>() : nullptr;
    launch_search(perft_request(std::move(given)));
    main_thread()->wait_until_idle();
    EXPECT_EQ(Threads.setup_states.get(), held);
    const Position& root = main_thread()->root_pos;
    EXPECT_EQ(root.key(), pos.key());
    // The record behind the root still links to the move before it.
    EXPECT_EQ(root.state(), &held->back());
    EXPECT_EQ(root.state()->previous, &held->front());
  }
  testing::internal::GetCapturedStdout();
}

TEST(ThreadPool, TheResultGoesToTheRequesterAndTheLimitsStayAsGiven) {
  if (!contains("Hash")) init_options();
  init_tables();
  std::vector<std::string> lines;
  ConsoleSink saved = set_console_sink([&](const std::string& line) { lines.push_back(line); });
  set_option(OptionName::Threads, "1");  // and a table sized from "Hash"
  auto owner = std::make_unique<Thread>(7, CacheOwnerOnly{});
  StateListPtr states = std::make_unique<StateList>(1);
  Position pos;
  ASSERT_TRUE(pos.set_from_fen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                               false, &states->back(), owner.get()));

  SearchRequest request;
  request.root = pos;
  request.states = std::move(states);
  request.limits.depth = 4;
  request.limits.time[White] = 123456;  // not a clock search: left as it is
  int answers = 0;
  SearchResult result;
  request.on_result = [&](const SearchResult& r) {
    ++answers;
    result = r;
  };
  launch_search(std::move(request));
  main_thread()->wait_until_idle();
  set_console_sink(saved);

  EXPECT_EQ(answers, 1);
  EXPECT_NE(move_from_text(pos, move_to_text(result.best_move, false)), NoMove);
  EXPECT_NE(result.ponder_move, NoMove);
  EXPECT_EQ(result.nodes, total_nodes());
  EXPECT_EQ(Request.limits.depth, 4);
  EXPECT_EQ(Request.limits.time[White], 123456);
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("info ", 0), 0u) << line;
}

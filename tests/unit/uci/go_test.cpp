// The front end's side of a search: the answer it prints from the search's
// result, and the "nodestime" budget it plans with, carries from move to
// move and clears for a new game.
#include "uci/go.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "../startup_tables.h"
#include "board/notation.h"
#include "platform/console.h"
#include "search/thread_pool.h"
#include "uci/options.h"
#include "uci/uci_loop.h"

namespace {

class GoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_sink = set_console_sink([this](const std::string& line) { lines.push_back(line); });
    init_test_tables();
    init_options();
    run("setoption name Threads value 1");
    start_command_loop(loop);
  }
  void TearDown() override {
    set_thread_count(0);
    set_console_sink(previous_sink);
  }

  // Runs the command and waits for the search it may have started.
  void run(const std::string& command) {
    execute_command(loop, command);
    wait_for_search_finished();
  }
  std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
  }

  CommandLoop loop;
  ConsoleSink previous_sink;
  std::vector<std::string> lines;  // written under the console lock
};

TEST_F(GoTest, AnswerNamesTheLineOfTheSearch) {
  run("position startpos moves e2e4 c7c5");
  run("go depth 5");
  ASSERT_GE(lines.size(), 2u);
  const std::vector<std::string> answer = words_of(lines.back());
  ASSERT_EQ(answer.size(), 4u) << lines.back();
  EXPECT_EQ(answer[0], "bestmove");
  EXPECT_EQ(answer[2], "ponder");

  // One thread: the answer is the start of the last line reported.
  const std::string& info = lines[lines.size() - 2];
  ASSERT_EQ(info.rfind("info depth 5 ", 0), 0u) << info;
  const std::string pv = info.substr(info.find(" pv ") + 4);
  EXPECT_EQ(pv.rfind(answer[1] + " " + answer[3], 0), 0u) << info;

  // Both moves are legal where they are played.
  Position& pos = loop.position;
  Move best = move_from_text(pos, answer[1]);
  ASSERT_NE(best, NoMove);
  StateList after(1);
  pos.make_move(best, after.back());
  EXPECT_NE(move_from_text(pos, answer[3]), NoMove);
  pos.unmake_move(best);
}

TEST_F(GoTest, NodesTimeBudgetIsPlannedCarriedAndClearedByANewGame) {
  run("setoption name nodestime value 10");
  run("position startpos");
  const std::string go = "go depth 3 wtime 1000 winc 100";

  // The first clock starts the budget; the search gets its limits in nodes.
  run(go);
  EXPECT_EQ(Request.limits.nodes_per_ms, 10);
  EXPECT_EQ(Request.limits.time[White], 10000);
  EXPECT_EQ(Request.limits.inc[White], 1000);
  const int64_t used = static_cast<int64_t>(total_nodes());
  ASSERT_GT(used, 0);

  // The next move has what is left, and the increment.
  run(go);
  const int64_t carried = 10000 + 1000 - used;
  EXPECT_EQ(Request.limits.time[White], carried);

  // A new game starts from the clock again, unless the state is kept.
  run("ucinewgame");
  run(go);
  EXPECT_EQ(Request.limits.time[White], 10000);
  run("setoption name NeverClearHash value true");
  const int64_t kept = 10000 + 1000 - static_cast<int64_t>(total_nodes());
  run("ucinewgame");
  run(go);
  EXPECT_EQ(Request.limits.time[White], kept);
}

}  // namespace

// The command list of "bench": defaults, each position source and the
// refused file.
#include "uci/bench.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../startup_tables.h"

namespace {

// A null pos means the start position. The local PositionState only has to last through the build,
// since the caller gets back command strings.
BenchCommands commands_for(const std::string& words, const Position* pos = nullptr) {
  init_test_tables();
  Position start;
  PositionState st;
  start.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, &st,
                     nullptr);
  std::istringstream in(words);
  return build_bench_commands(pos ? *pos : start, in);
}

long count_of(const BenchCommands& commands, const std::string& text) {
  return std::count(commands.begin(), commands.end(), text);
}

TEST(BenchCommands, DefaultSeries) {
  const BenchCommands c = commands_for("");
  // Three set-up commands, three switches of UCI_Chess960, and a position and a go for each of 42
  // positions: 3 + 3 + 84 = 90.
  ASSERT_EQ(c.size(), 3u + 3 + 2 * 42);
  EXPECT_EQ(c[0], "ucinewgame");
  EXPECT_EQ(c[1], "setoption name Threads value 1");
  EXPECT_EQ(c[2], "setoption name Hash value 16");
  EXPECT_EQ(c[3], "setoption name UCI_Chess960 value false");
  EXPECT_EQ(c[4], "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(c[5], "go depth 13");
  EXPECT_EQ(count_of(c, "go depth 13"), 42);
  // The Chess960 position is searched with the option on around it.
  EXPECT_EQ(c[c.size() - 4], "setoption name UCI_Chess960 value true");
  EXPECT_EQ(c.back(), "setoption name UCI_Chess960 value false");
  // rfind from 0 can match at the beginning alone, so this is a prefix test on c[87], right after
  // the switch at c[86].
  EXPECT_EQ(c[c.size() - 3].rfind("position fen bbqnnrkr/", 0), 0u);
}

TEST(BenchCommands, ArgumentsAndCurrentPosition) {
  Position pos;
  PositionState st;
  const std::string fen = "8/8/8/3k4/8/8/3PP3/4K3 w - - 0 1";
  // Run for its call to init_test_tables; the commands are dropped.
  commands_for("");  // tables
  ASSERT_TRUE(pos.set_from_fen(fen, false, &st, nullptr));
  const BenchCommands c = commands_for("64 4 5000 current movetime", &pos);
  EXPECT_EQ(c, (BenchCommands{"ucinewgame", "setoption name Threads value 4",
                              "setoption name Hash value 64", "position fen " + fen,
                              "go movetime 5000"}));
}

TEST(BenchCommands, PositionFile) {
  // The process id keeps test processes running at once off each other's file.
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tolmarin-bench-" + std::to_string(::getpid()) + ".txt"))
                               .string();
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the build reads it.
  std::ofstream(path) << "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\n\nsetoption name MultiPV value 2\n"
                         "  \n8/8/8/8/8/8/k7/K7 b - - 0 1\r\n\r\n";
  const BenchCommands c = commands_for("16 1 7 " + path + " nodes");
  std::filesystem::remove(path);
  // Empty lines vanish, also the one holding just a carriage return, but the line of two spaces
  // still becomes a position. The setoption line is passed on without a go, so four lines yield
  // three searches.
  EXPECT_EQ(c, (BenchCommands{"ucinewgame", "setoption name Threads value 1",
                              "setoption name Hash value 16",
                              "position fen 4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", "go nodes 7",
                              "setoption name MultiPV value 2", "position fen   ", "go nodes 7",
                              "position fen 8/8/8/8/8/8/k7/K7 b - - 0 1", "go nodes 7"}));
}

TEST(BenchCommands, UnreadableFileGivesNoCommands) {
  // The directory exists but cannot be read as text, so it covers a failure other than a missing
  // path.
  const std::string dir = std::filesystem::temp_directory_path().string();
  for (const std::string& name : {std::string("/nonexistent/tolmarin/bench.txt"), dir}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    const BenchCommands c = commands_for("16 1 13 " + name);
    EXPECT_TRUE(c.empty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open file " + name + "\n");
  }
}

}  // namespace

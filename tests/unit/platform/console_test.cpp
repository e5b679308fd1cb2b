#include "platform/console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// Lines of several threads reach a plugged-in sink whole and in one piece
// each; restoring the previous sink sends lines to standard output again.
TEST(Console, SinkReceivesWholeLinesFromEveryThread) {
  std::vector<std::string> lines;
  ConsoleSink previous = set_console_sink([&](const std::string& line) { lines.push_back(line); });
  EXPECT_FALSE(previous) << "standard output is the sink at start";

  constexpr int Writers = 4, LinesEach = 200;
  std::vector<std::thread> writers;
  for (int w = 0; w < Writers; ++w)
    writers.emplace_back([w] {
      for (int i = 0; i < LinesEach; ++i)
        sync_println("info string writer " + std::to_string(w) + " line " + std::to_string(i));
    });
  for (std::thread& t : writers) t.join();
  ConsoleSink mine = set_console_sink(previous);
  EXPECT_TRUE(mine);

  ASSERT_EQ(lines.size(), size_t(Writers * LinesEach));
  // Each writer's lines arrive in its own order, none broken or merged.
  std::vector<int> next(Writers, 0);
  for (const std::string& line : lines) {
    int w = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "info string writer %d line %d", &w, &i), 2) << line;
    ASSERT_TRUE(w >= 0 && w < Writers) << line;
    EXPECT_EQ(i, next[w]++) << line;
    EXPECT_EQ(line, "info string writer " + std::to_string(w) + " line " + std::to_string(i));
  }

  testing::internal::CaptureStdout();
  sync_println("readyok");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "readyok\n");
  EXPECT_EQ(lines.size(), size_t(Writers * LinesEach)) << "the old sink is unplugged";
}

}  // namespace

/*
 * Checks how read_command_line cuts a stream into commands: an empty line still counts as a read,
 * and false comes back only once the input is used up.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "uci/uci_loop.h"

namespace {

TEST(ReadCommandLine, SplitsLinesAndStripsCarriageReturns) {
  std::istringstream in("uci\r\n\nisready\nlast line without end");
  std::string line;
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line, "uci");
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line, "isready");
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line, "last line without end");
  EXPECT_FALSE(read_command_line(in, line));
}

TEST(ReadCommandLine, CapsOverlongLinesAndConsumesTheRest) {
  // At three times the cap, a reader that left the excess behind would return more a's before
  // isready.
  std::string text(3 * MaxCommandLength, 'a');
  text += "\nisready\n";
  std::istringstream in(text);
  std::string line;
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line.size(), MaxCommandLength);
  ASSERT_TRUE(read_command_line(in, line));
  EXPECT_EQ(line, "isready");
  EXPECT_FALSE(read_command_line(in, line));
}

}  // namespace

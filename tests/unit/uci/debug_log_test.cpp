/*
 * Checks the debug log from its two layers. The first tests drive Tie buffers over in-memory
 * string buffers, so the log's exact text can be compared. In it ">> " marks lines read and "<< "
 * lines written. The last test swaps the buffers of the real std::cout and std::cin through
 * open_or_close_debug_log, and must end with the log closed so that both streams have their own
 * buffers back.
 */
#include "uci/debug_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened reads as empty text.
std::string file_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Opening for reading never creates the file, so the check does not disturb what it looks for.
bool file_exists(const std::string& path) { return std::ifstream(path).good(); }

// A GUI's input and the engine's output, both tied to one log.
struct TiedStreams {
  explicit TiedStreams(const std::string& gui_text) : gui_input(gui_text) {}
  std::stringbuf gui_input;
  std::stringbuf engine_output;
  std::stringbuf log;
  // Members are built in declaration order: the buffers come before the ties that get their
  // addresses, and the ties before the streams that use them.
  Tie in_tie{&gui_input, &log};
  Tie out_tie{&engine_output, &log};
  std::istream in{&in_tie};
  std::ostream out{&out_tie};
};

TEST(DebugLogTie, MarksEachLineWithItsDirection) {
  TiedStreams s("isready\nquit\n");
  std::string line;
  std::getline(s.in, line);
  EXPECT_EQ(line, "isready");
  s.out << "readyok" << std::endl;
  std::getline(s.in, line);
  EXPECT_EQ(line, "quit");

  EXPECT_EQ(s.engine_output.str(), "readyok\n");
  EXPECT_EQ(s.log.str(), ">> isready\n<< readyok\n>> quit\n");
}

TEST(DebugLogTie, DirectionsShareTheLastCharacter) {
  TiedStreams s("go\n");
  s.out << "info";  // a line still open when input arrives is not split
  std::string line;
  // The log's last character is 'o' from "info", so "go" gets no marker. Its newline then makes
  // the next output character, itself a newline, start a marked line: "<< \n".
  std::getline(s.in, line);
  s.out << "\nbestmove" << std::endl;
  EXPECT_EQ(s.log.str(), "<< infogo\n<< \n<< bestmove\n");
}

TEST(DebugLogTie, PeekingDoesNotLog) {
  TiedStreams s("x\n");
  EXPECT_EQ(s.in.peek(), 'x');
  EXPECT_EQ(s.log.str(), "");
  EXPECT_EQ(s.in.get(), 'x');
  EXPECT_EQ(s.in.get(), '\n');
  EXPECT_EQ(s.in.get(), std::char_traits<char>::eof());  // the end is not logged
  EXPECT_EQ(s.log.str(), ">> x\n");
}

TEST(DebugLogFile, OpensOnceAndRestoresTheStreams) {
  std::streambuf* original_out = std::cout.rdbuf();
  std::streambuf* original_in = std::cin.rdbuf();

  // A file that cannot be created leaves the streams alone.
  open_or_close_debug_log("/nonexistent-directory/io.log");
  EXPECT_EQ(std::cout.rdbuf(), original_out);
  EXPECT_EQ(std::cin.rdbuf(), original_in);

  const std::string first = ::testing::TempDir() + "tolmarin_io.log";
  const std::string second = ::testing::TempDir() + "tolmarin_other.log";
  std::remove(first.c_str());
  // A file left by an earlier run would make the file_exists check below fail.
  std::remove(second.c_str());

  open_or_close_debug_log(first);
  EXPECT_NE(std::cout.rdbuf(), original_out);
  EXPECT_NE(std::cin.rdbuf(), original_in);
  std::cout << "logged line" << std::endl;
  open_or_close_debug_log(second);  // ignored while a log is open
  EXPECT_FALSE(file_exists(second));
  open_or_close_debug_log("");
  EXPECT_EQ(std::cout.rdbuf(), original_out);
  EXPECT_EQ(std::cin.rdbuf(), original_in);
  std::cout << "not logged" << std::endl;
  EXPECT_EQ(file_text(first), "<< logged line\n");
  open_or_close_debug_log("");  // nothing open: nothing happens
  EXPECT_EQ(std::cout.rdbuf(), original_out);
  std::remove(first.c_str());
}

}  // namespace

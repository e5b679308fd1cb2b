// The command loop: reads UCI and console commands, one per line, and runs
// them on the loop position and its state list.
#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>

#include "board/position.h"
#include "search/thread_pool.h"

// Longest part of one input line that is kept; the rest of the line is read
// and dropped.
constexpr size_t MaxCommandLength = 1 << 20;

// What the commands act on: the position and the records behind it, and the
// loop's own cache owner (a thread object without a native thread).
struct CommandLoop {
  std::unique_ptr<Thread> loop_thread;
  Position position;
  StateListPtr states;
};

// Sets the loop position to the start position.
void start_command_loop(CommandLoop& loop);

// Runs one command line; false when it ends the loop ("quit", "q").
bool execute_command(CommandLoop& loop, const std::string& line);

// Reads one line (without its line break) into line, keeping at most
// MaxCommandLength characters of it. False at end of input.
bool read_command_line(std::istream& in, std::string& line);

// Runs the command line given by the arguments once, or else every line of
// standard input until "quit", "q" or the end of input.
void uci_loop(int argc, char* argv[]);

void handle_setoption(std::istringstream& words);
void handle_position(Position& pos, std::istringstream& words, StateListPtr& states);
void handle_go(Position& pos, std::istringstream& words, StateListPtr& states);

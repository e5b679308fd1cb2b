// The "bench" command: a fixed series of searches run through the command
// loop's own parsers, reporting time, nodes and speed on standard error.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "board/position.h"
#include "search/thread_pool.h"

using BenchCommands = std::vector<std::string>;

// The command lines of a run from up to five words: table size in MB,
// threads, limit value, position source ("default", "current" or a file
// name) and limit type. Empty, after "Unable to open file " and the name on
// standard error, when the position file cannot be read.
BenchCommands build_bench_commands(const Position& pos, std::istream& words);

// Runs the commands on the loop position and its records, waiting for each
// search to end, then prints the report.
void run_bench(Position& pos, StateListPtr& states, const BenchCommands& commands);

// The whole command; false when the position file could not be read.
bool bench_command(Position& pos, StateListPtr& states, std::istream& words);

// Move-path counting: the "perft" limit of "go", also a generator check.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "board/position.h"

// Number of move paths of the given length; the last ply is counted in bulk.
uint64_t perft_count(Position& pos, int depth);

// Prints one "move: count" line per root move through print_line, then the
// total, and returns the total. A count with a stop flag ends soon after the
// flag is set, printing no more lines and returning 0.
uint64_t perft(const Position& pos, int depth,
               const std::function<void(const std::string&)>& print_line,
               const std::atomic<bool>* stop = nullptr);

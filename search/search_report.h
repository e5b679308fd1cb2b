// The "info" lines of a search: one per MultiPV line of a thread's root list.
#pragma once

#include <string>

#include "board/position.h"
#include "board/types.h"

// The lines (separated by newlines, without a final one) of the thread that
// owns the root position; the caller prints them under the console lock.
std::string pv_info_line(const Position& pos, Depth depth, Value alpha, Value beta);

// The "d" command's picture of a position: the board, its FEN text, key and
// checkers, and the tablebase verdicts when tables cover it.
#pragma once

#include <iosfwd>

#include "board/position.h"

void print_position(const Position& pos, std::ostream& out);

// Positions as Polyglot books index them.
#pragma once

#include "board/position.h"

// The Polyglot key of the position; the start position's is 0x463B96181691FC9C.
Key book_key(const Position& pos);

// The two opening books as the search sees them.
#pragma once

#include "board/position.h"

// The move book 1 or book 2 offers for the position, NoMove when it has none
// (or is not loaded). Safe to call while the command loop changes the books.
Move book_move(int book, const Position& pos);

// The two opening books as the search sees them.
#pragma once

#include <cstdint>
#include <string>

#include "board/position.h"

// The move book 1 or book 2 offers for the position, NoMove when it has none
// (or is not loaded). Safe to call while the command loop changes the books.
Move book_move(int book, const Position& pos);

// Targets of the book options ("Book1File", "Best Book1 Line", "Book1Depth"
// and book 2's); book is 1 or 2, other numbers are ignored.
void open_book(int book, const std::string& name);
void set_book_best_line(int book, bool on);
void set_book_depth_limit(int book, int32_t limit);

/*
 * Routes the engine's book calls by number to one of two shared PolyglotBook objects, which do
 * their own locking; with another number a probe gives NoMove and a setting changes nothing.
 */
#include "book/book.h"

#include "book/polyglot_book.h"

namespace {

// Book 1 and book 2 live until the program ends.
PolyglotBook* book_of(int book) {
  // Built on the first call, which C++ makes thread-safe.
  static PolyglotBook books[2];
  return book == 1 || book == 2 ? &books[book - 1] : nullptr;
}

}  // namespace

Move book_move(int book, const Position& pos) {
  PolyglotBook* b = book_of(book);
  return b ? b->probe(pos) : NoMove;
}

void open_book(int book, const std::string& name) {
  if (PolyglotBook* b = book_of(book)) b->open(name);
}

void set_book_best_line(int book, bool on) {
  if (PolyglotBook* b = book_of(book)) b->set_best_line(on);
}

void set_book_depth_limit(int book, int32_t limit) {
  if (PolyglotBook* b = book_of(book)) b->set_depth_limit(limit);
}

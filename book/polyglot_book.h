// A reader of one Polyglot opening book: the whole file in memory, the key
// lookup, the choice among the moves stored for a position and the tracking
// of the game it is consulted in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "board/position.h"

// One entry of a book file in host byte order (the file is big-endian).
struct BookEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint32_t learn;
};
static_assert(sizeof(BookEntry) == 16, "a book entry is read as 16 raw bytes");

constexpr size_t BookEntrySize = 16;
// Files of this size or larger are refused: their entry count would not fit
// the signed 32-bit count.
constexpr uint64_t MaxBookFileSize = uint64_t{1} << 31;

// Every public operation takes the book's own lock, so a "setoption" that
// reopens the book cannot free the entries a probe is reading.
class PolyglotBook {
 public:
  // Reads the whole file; prints "Failed to open " and the name, or "Book
  // loaded: " with the name and the entry count ("(92954 entries)", "(no
  // entries)", and a note of trailing bytes that are no whole entry). An
  // empty name changes nothing, "<empty>" closes the book silently.
  void open(const std::string& name);
  // The same from an image of a book file already in memory; no message.
  // False when the image is too large or no memory is left for it.
  bool load(const uint8_t* bytes, size_t size);
  void set_best_line(bool on);
  void set_depth_limit(int32_t limit);

  // A legal move of the position in the engine's encoding, or NoMove.
  Move probe(const Position& pos);

  bool loaded() const;
  int32_t entry_count() const;

 private:
  bool install(std::unique_ptr<BookEntry[]> entries, int32_t count);
  bool game_goes_on(const Position& pos);
  int lookup(Key key);
  Move engine_move(const Position& pos, int index) const;
  bool draws(const Position& pos, Move m) const;

  mutable std::mutex guard;
  int32_t entry_count_ = 0;
  std::unique_ptr<BookEntry[]> entries;
  bool best_line = false;
  int32_t depth_limit = 1000;
  int32_t book_moves = 0;
  int32_t first_index = -1;
  int32_t match_count = 0;
  int32_t best_index = -1;
  int32_t random_index = -1;
  // Wider than the file's 16-bit weights need, so no number of entries under
  // one key can overflow it.
  int64_t weight_sum = 0;
  PseudoRandom random{0};
  Bitboard last_occupancy = 0;
  int32_t last_piece_count = 0;
  int32_t miss_count = 0;
  bool loaded_ = false;
  bool in_book = true;
};

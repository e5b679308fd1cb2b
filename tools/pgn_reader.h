// Reading games in PGN: the tags, the moves of the main line with the first
// comment after each, and the result that ends the move text. Variations,
// numeric annotations, move numbers, ";" comments and "%" lines are skipped.
// Damaged text (an unclosed tag or comment, a move text cut off, a game
// longer than any real one) ends the game with a reason; reading goes on
// with the next game.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/compressed_file.h"

struct PgnMove {
  std::string san;
  std::string comment;  // the first comment after the move; empty if none
};

struct PgnGame {
  std::vector<std::pair<std::string, std::string>> tags;
  std::vector<PgnMove> moves;
  std::string termination;  // "1-0", "0-1", "1/2-1/2", "*"; empty when missing
  std::string damage;       // why the text is damaged; empty when it is not

  // The value of the tag, or empty.
  std::string tag(const std::string& name) const;
};

class PgnReader {
 public:
  explicit PgnReader(CompressedFile& input) : in(input) {}

  // Reads the next game; false at the end of the input (or on a read error,
  // which error() then gives).
  bool next(PgnGame& game);
  const std::string& error() const { return read_error; }
  // Bytes of text read so far.
  size_t position() const { return consumed; }

 private:
  int get();
  int peek();
  void skip_line();
  bool read_tag(PgnGame& game);
  bool read_comment(std::string& text);
  bool skip_variation();
  std::string read_token(int first);

  CompressedFile& in;
  std::string read_error;
  char buffer[1 << 16];
  size_t begin = 0, end = 0, consumed = 0;
  bool at_line_start = true;
};

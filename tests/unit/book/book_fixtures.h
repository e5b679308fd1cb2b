// Small Polyglot books written by the tests, and games played from a FEN, for
// the book runner.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../startup_tables.h"
#include "../test_data.h"
#include "board/notation.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "uci/startup.h"

inline const std::string StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A position with the history of the moves played from its FEN, so that the
// draw tests see repetitions.
struct Game {
  std::deque<PositionState> states;
  Position pos;

  explicit Game(const std::string& fen = StartFen, const std::string& moves = "") {
    init_test_tables();
    states.emplace_back();
    EXPECT_TRUE(pos.set_from_fen(fen, false, &states.back(), nullptr)) << fen;
    play(moves);
  }
  void play(const std::string& moves) {
    std::istringstream words(moves);
    std::string word;
    while (words >> word) {
      Move m = move_from_text(pos, word);
      ASSERT_NE(m, NoMove) << word << " in " << pos.fen();
      states.emplace_back();
      pos.make_move(m, states.back());
    }
  }
};

// The Polyglot code of a move text: to | from << 6 | promotion << 12.
inline uint16_t polyglot_move(const std::string& text) {
  auto square = [&](int at) { return (text[at] - 'a') + 8 * (text[at + 1] - '1'); };
  int promotion = 0;
  if (text.size() > 4) promotion = static_cast<int>(std::string(" nbrq").find(text[4]));
  return static_cast<uint16_t>(square(2) | square(0) << 6 | promotion << 12);
}

struct FixtureEntry {
  uint64_t key;
  uint16_t move;
  uint16_t weight;
  uint32_t learn = 0;
};

inline void put_big_endian(std::string& out, uint64_t value, int length) {
  for (int i = length - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The file image: entries sorted by key (stable, so file order within a key is
// the order given), then the extra bytes.
inline std::string book_image(std::vector<FixtureEntry> entries, const std::string& tail = "") {
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FixtureEntry& a, const FixtureEntry& b) { return a.key < b.key; });
  std::string out;
  for (const FixtureEntry& e : entries) {
    put_big_endian(out, e.key, 8);
    put_big_endian(out, e.move, 2);
    put_big_endian(out, e.weight, 2);
    put_big_endian(out, e.learn, 4);
  }
  return out + tail;
}

// Writes the image under the test's temporary folder and returns the path.
inline std::string write_book(const std::string& name, const std::string& image) {
  std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
  std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(image.size()));
  return path;
}

inline std::string data_path(const std::string& relative) { return test_data_path(relative); }

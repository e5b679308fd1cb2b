// Feeds arbitrary bytes to the Polyglot book reader as a book image and probes
// it in positions that reach every path of the probe: castling, promotions,
// en passant, a repetition for the draw test, and a game of consecutive
// probes for the tracking. The first byte picks the best-line flag, whether
// the keys are replaced by keys of those positions (raw keys almost never
// hit), whether the entries are sorted again, and whether the image goes
// through a file and open instead of load.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "book/book_key.h"
#include "book/polyglot_book.h"
#include "fuzz/null_output.h"
#include "uci/startup.h"

namespace {

struct Line {
  const char* fen;
  const char* moves;
};

const Line Lines[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", ""},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "g1f3 g8f6 f3g1 f6g8"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 e7e5"},
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "e2e4 e7e5 g1f3 b8c6"},
    {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", ""},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", ""},
    {"4k3/4P3/8/8/8/8/8/4K2r w - - 0 1", ""},
    {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", ""},
    {"8/8/8/8/8/8/8/k6K w - - 100 80", ""},
};
constexpr int LineCount = sizeof(Lines) / sizeof(Lines[0]);

struct Probed {
  std::deque<PositionState> states;
  Position pos;
};

std::deque<Probed> positions;
std::vector<uint64_t> keys;
std::string scratch_file;

uint64_t read_key(const uint8_t* p) {
  uint64_t k = 0;
  for (int i = 0; i < 8; ++i) k = k << 8 | p[i];
  return k;
}

void write_key(uint8_t* p, uint64_t k) {
  for (int i = 7; i >= 0; --i, k >>= 8) p[i] = uint8_t(k);
}

// Keys of the known positions in place of the raw ones, optionally sorted.
void remap_keys(std::vector<uint8_t>& image, bool sort) {
  size_t count = image.size() / 16;
  for (size_t i = 0; i < count; ++i)
    write_key(&image[16 * i], keys[read_key(&image[16 * i]) % keys.size()]);
  if (!sort) return;
  std::vector<std::array<uint8_t, 16>> entries(count);
  for (size_t i = 0; i < count; ++i) std::memcpy(entries[i].data(), &image[16 * i], 16);
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return read_key(a.data()) < read_key(b.data());
  });
  for (size_t i = 0; i < count; ++i) std::memcpy(&image[16 * i], entries[i].data(), 16);
}

void check_move(const Position& pos, Move m) {
  // The reader's promise: nothing but a legal move of the position.
  if (m != NoMove && !MoveBuffer(pos).contains(m)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  set_default_piece_values();
  init_tables();
  std::cout.rdbuf(&null_buffer);
  for (const Line& line : Lines) {
    Probed& p = positions.emplace_back();
    p.states.emplace_back();
    p.pos.set_from_fen(line.fen, false, &p.states.back(), nullptr);
    std::string moves = line.moves, word;
    for (size_t at = 0; at <= moves.size(); ++at) {
      if (at < moves.size() && moves[at] != ' ') {
        word += moves[at];
        continue;
      }
      if (word.empty()) continue;
      Move m = move_from_text(p.pos, word);
      p.states.emplace_back();
      p.pos.make_move(m, p.states.back());
      word.clear();
    }
    keys.push_back(book_key(p.pos));
  }
  scratch_file = (std::filesystem::temp_directory_path() /
                  ("tolmarin-fuzz-book-" + std::to_string(::getpid()) + ".bin"))
                     .string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int mode = data[0];
  std::vector<uint8_t> image(data + 1, data + size);
  if (mode & 2) remap_keys(image, mode & 4);

  PolyglotBook book;
  if (mode & 8) {
    std::ofstream(scratch_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    book.open(scratch_file);
  } else {
    book.load(image.data(), image.size());
  }
  book.set_best_line(mode & 1);
  book.set_depth_limit(mode & 16 ? 2 : 1000);

  // Each position on its own (a new game every time), then the game line in
  // order, so the tracking sees consecutive probes and misses.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < LineCount; ++i) check_move(positions[i].pos, book.probe(positions[i].pos));
  for (int i : {0, 2, 3, 3, 2, 0}) check_move(positions[i].pos, book.probe(positions[i].pos));
  return 0;
}

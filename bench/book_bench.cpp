// Cost of one book probe: key, range search, choice and the legal-move
// conversion, over many positions of the opening, in and out of the book.
// Uses the shared performance book when it is there, else a made-up book.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "book/book_key.h"
#include "book/polyglot_book.h"
#include "uci/startup.h"

namespace {

constexpr int PositionCount = 4096;
constexpr int Rounds = 50;

// FEN texts of walks of 1 to 16 plies from the start position that mostly
// follow the book while it has a move and otherwise go on at random, so that
// the list mixes positions in the book with positions just out of it.
std::vector<std::string> opening_positions(PolyglotBook& book) {
  std::vector<std::string> fens;
  PseudoRandom rng(0x9E3779B97F4A7C15ull);
  while (fens.size() < PositionCount) {
    std::deque<PositionState> states(1);
    Position pos;
    pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                     &states.back(), nullptr);
    int plies = 1 + static_cast<int>(rng.next() % 16);
    for (int i = 0; i < plies; ++i) {
      MoveBuffer legal(pos);
      if (legal.size() == 0) break;
      Move m = rng.next() % 6 ? book.probe(pos) : NoMove;
      if (m == NoMove) m = legal.moves[rng.next() % legal.size()].move;
      states.emplace_back();
      pos.make_move(m, states.back());
    }
    fens.push_back(pos.fen());
  }
  return fens;
}

// A sorted book of random keys plus the first positions of the list.
std::string made_up_book(const std::vector<Position>& positions) {
  std::vector<std::pair<uint64_t, uint16_t>> entries;
  PseudoRandom rng(12345);
  for (int i = 0; i < 100000; ++i) entries.push_back({rng.next(), uint16_t(rng.next())});
  for (size_t i = 0; i < positions.size(); i += 3) {
    MoveBuffer legal(positions[i]);
    if (legal.size() == 0) continue;
    uint16_t m = static_cast<uint16_t>(legal.moves[0].move & 0xFFF);
    entries.push_back({book_key(positions[i]), m});
  }
  std::sort(entries.begin(), entries.end());
  std::string image;
  for (auto [key, move] : entries) {
    for (int b = 7; b >= 0; --b) image += char(key >> (8 * b));
    image += char(move >> 8);
    image += char(move);
    image += std::string("\0\1\0\0\0\0", 6);
  }
  return image;
}

double ns_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  set_default_piece_values();
  init_tables();

  PolyglotBook book;
  std::string path = std::string(TOLMARIN_DATA_DIR) + "/books/performance.bin";
  book.open(path);
  const char* source = "performance.bin";
  std::vector<std::string> fens = opening_positions(book);
  std::vector<PositionState> states(fens.size());
  std::vector<Position> positions(fens.size());
  for (size_t i = 0; i < fens.size(); ++i)
    positions[i].set_from_fen(fens[i], false, &states[i], nullptr);
  if (!book.loaded()) {
    std::string image = made_up_book(positions);
    book.load(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    source = "a made-up book";
  }

  // Alternate with a far-away board, so that every probe starts a new game
  // and none is cut short by the misses of an earlier one; the cost of the
  // far-away probes alone is measured apart and taken off.
  PositionState bare_state;
  Position bare;
  bare.set_from_fen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, &bare_state, nullptr);

  // Positions in the book and out of it, timed apart.
  std::vector<const Position*> groups[2];
  for (const Position& pos : positions) {
    book.probe(bare);
    groups[book.probe(pos) != NoMove].push_back(&pos);
  }
  auto time_probes = [&](const std::vector<const Position*>& list, bool with_list) {
    auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < Rounds; ++round)
      for (const Position* pos : list) {
        if (with_list) book.probe(*pos);
        book.probe(bare);
      }
    return ns_since(start) / (double(Rounds) * std::max<size_t>(list.size(), 1));
  };
  double bare_ns = time_probes(groups[0].empty() ? groups[1] : groups[0], false);
  double miss_ns = time_probes(groups[0], true) - bare_ns;
  double hit_ns = time_probes(groups[1], true) - bare_ns;

  uint64_t keys = 0;
  auto start = std::chrono::steady_clock::now();
  for (int round = 0; round < Rounds; ++round)
    for (const Position& pos : positions) keys += book_key(pos);
  double key_ns = ns_since(start) / (double(Rounds) * positions.size());

  std::printf("Book probe (%s, %d entries, %d rounds over %zu opening positions):\n", source,
              book.entry_count(), Rounds, positions.size());
  std::printf("  in the book:     %.0f ns per probe (%zu positions)\n", hit_ns, groups[1].size());
  std::printf("  not in the book: %.0f ns per probe (%zu positions)\n", miss_ns, groups[0].size());
  std::printf("  bare board miss: %.0f ns per probe\n", bare_ns);
  std::printf("Polyglot key alone: %.1f ns per position (checksum %016llx)\n", key_ns,
              static_cast<unsigned long long>(keys));
  return 0;
}

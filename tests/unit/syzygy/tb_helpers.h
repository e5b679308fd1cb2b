// Shared set-up for the tablebase tests: board tables, the real tables from
// the test data, scratch directories under /tmp and random positions of a
// material configuration.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../startup_tables.h"
#include "../test_data.h"
#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "syzygy/tbprobe.h"
#include "uci/startup.h"

inline std::string syzygy_data_dir() { return test_data_path("syzygy"); }

inline bool syzygy_data_present() {
  return std::filesystem::exists(syzygy_data_dir() + "/KQvK.rtbw") &&
         std::filesystem::exists(syzygy_data_dir() + "/KRvKP.rtbz");
}

// Fails the test when the tables are missing.
#define REQUIRE_TABLES()                   \
  do {                                     \
    ASSERT_TEST_DATA("syzygy/KQvK.rtbw");  \
    ASSERT_TEST_DATA("syzygy/KRvKP.rtbz"); \
  } while (0)

// A scratch directory under /tmp, removed with its contents at the end.
struct ScratchDir {
  std::filesystem::path path;
  explicit ScratchDir(const std::string& tag) {
    path = std::filesystem::temp_directory_path() /
           ("tolmarin-tb-" + tag + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string str() const { return path.string(); }
  void link(const std::string& file) const {
    std::filesystem::create_symlink(syzygy_data_dir() + "/" + file, path / file);
  }
  void copy(const std::string& file) const {
    std::filesystem::copy_file(syzygy_data_dir() + "/" + file, path / file);
  }
};

// A position owning its root state.
struct TBPosition {
  Position pos;
  PositionState state;
  bool ok = false;
  explicit TBPosition(const std::string& fen) {
    init_test_tables();
    ok = pos.set_from_fen(fen, false, &state, nullptr);
  }
};

// The 35 configurations of three and four pieces, named as their files.
inline std::vector<std::string> small_configurations() {
  return {"KPvK",  "KNvK",  "KBvK",  "KRvK",  "KQvK",  "KPPvK", "KNPvK", "KNNvK", "KBPvK",
          "KBNvK", "KBBvK", "KRPvK", "KRNvK", "KRBvK", "KRRvK", "KQPvK", "KQNvK", "KQBvK",
          "KQRvK", "KQQvK", "KPvKP", "KNvKP", "KNvKN", "KBvKP", "KBvKN", "KBvKB", "KRvKP",
          "KRvKN", "KRvKB", "KRvKR", "KQvKP", "KQvKN", "KQvKB", "KQvKR", "KQvKQ"};
}

struct SmallRandom : PseudoRandom {
  explicit SmallRandom(uint64_t seed) : PseudoRandom(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  int below(int n) { return int(next() % uint64_t(n)); }
};

// A FEN of a random legal placement of the configuration: the first side's
// pieces as white unless swapped, the given side to move, optionally with an
// en-passant square when one can be set. Empty when no placement was found.
std::string random_fen(const std::string& config, bool swap_colours, Color stm, SmallRandom& rng);

// Plays every legal move and calls f(move, zeroing) on the position after it.
template <typename F>
void for_each_child(Position& pos, F f) {
  MoveBuffer moves(pos);
  for (const ScoredMove& sm : moves) {
    bool zeroing = pos.is_capture(sm.move) || type_of(pos.moved_piece(sm.move)) == Pawn;
    PositionState ns;
    pos.make_move(sm.move, ns);
    f(sm.move, zeroing);
    pos.unmake_move(sm.move);
  }
}

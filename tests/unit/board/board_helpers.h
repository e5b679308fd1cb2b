// Shared set-up for the board tests: tables, positions with their own state
// storage, the perft suites and a pool of varied positions.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "../startup_tables.h"
#include "../test_data.h"
#include "board/movegen.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "uci/startup.h"

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// A position that owns its chain of states, so moves can be played freely.
struct Game {
  Position pos;
  std::deque<PositionState> states{1};

  explicit Game(const std::string& fen = StartFen, bool chess960 = false) {
    init_test_tables();
    ok = pos.set_from_fen(fen, chess960, &states.front(), nullptr);
  }
  void play(Move m) {
    states.emplace_back();
    pos.make_move(m, states.back());
  }
  void null_move() {
    states.emplace_back();
    pos.make_null_move(states.back());
  }
  bool ok = false;
};

inline std::vector<Move> legal_moves(const Position& pos) {
  std::vector<Move> out;
  for (const ScoredMove& m : MoveBuffer(pos)) out.push_back(m.move);
  return out;
}

inline std::vector<Move> generated(GenKind kind, const Position& pos) {
  ScoredMove buf[MoveBufferCapacity];
  ScoredMove* end = generate(kind, pos, buf);
  std::vector<Move> out;
  for (ScoredMove* p = buf; p != end; ++p) out.push_back(p->move);
  return out;
}

struct PerftCase {
  std::string id, fen;
  bool chess960;
  std::vector<std::pair<int, uint64_t>> counts;  // depth, nodes
};

inline std::string data_dir() { return test_data_dir(); }

// Reads a perft suite; empty when the file is missing.
inline std::vector<PerftCase> read_perft_suite(const std::string& name, bool chess960) {
  std::vector<PerftCase> cases;
  std::ifstream in(data_dir() + "/perft/" + name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("id ", 0) == 0) cases.push_back({line.substr(3), "", chess960, {}});
    if (cases.empty()) continue;
    if (line.rfind("epd ", 0) == 0) cases.back().fen = line.substr(4);
    if (line.rfind("perft ", 0) == 0) {
      int depth = 0;
      unsigned long long nodes = 0;
      if (std::sscanf(line.c_str() + 6, "%d %llu", &depth, &nodes) == 2)
        cases.back().counts.push_back({depth, nodes});
    }
  }
  return cases;
}

// Small deterministic generator for playouts.
struct TestRandom {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Positions reached by random playouts from the suites and the start position:
// castling, en passant, promotions, checks and pins all occur among them.
struct PoolEntry {
  std::string fen;
  bool chess960;
};
inline const std::vector<PoolEntry>& position_pool() {
  static std::vector<PoolEntry> pool = [] {
    std::vector<PoolEntry> out;
    // Built-in seeds keep the pool varied when the suites are not at hand.
    std::vector<PoolEntry> seeds = {
        {StartFen, false},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", false},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", false},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true},
    };
    for (bool c960 : {false, true})
      for (const PerftCase& c :
           read_perft_suite(c960 ? "chess960-sample.perft" : "tricky.perft", c960))
        seeds.push_back({c.fen, c960});
    TestRandom rng{0x9E3779B97F4A7C15ULL};
    for (const PoolEntry& seed : seeds)
      for (int game = 0; game < 6; ++game) {
        Game g(seed.fen, seed.chess960);
        if (!g.ok) continue;
        for (int ply = 0; ply < 60; ++ply) {
          out.push_back({g.pos.fen(), seed.chess960});
          std::vector<Move> moves = legal_moves(g.pos);
          if (moves.empty()) break;
          g.play(moves[rng.below(static_cast<int>(moves.size()))]);
        }
      }
    return out;
  }();
  return pool;
}

// The accumulators and the forward pass: brought forward along any line of
// moves (captures, promotions, castling of both kinds, en passant, null
// moves, unmade moves) they equal a refresh; this build's vector kernels
// equal the plain ones; and the output is the one the format defines.
#include "eval/accumulator.h"

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../board/board_helpers.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "eval/network_simd.h"
#include "network_fixture.h"

namespace {

using Plain = NetworkKernels::Plain;
using Active = NetworkKernels::Active;

// A position with its records, for moves made and unmade freely.
struct Line {
  Position pos;
  std::deque<PositionState> states{1};
  std::vector<Move> moves;  // NullMove for a null move

  Line(const std::string& fen, bool chess960) {
    init_test_tables();
    EXPECT_TRUE(pos.set_from_fen(fen, chess960, &states.front(), nullptr)) << fen;
  }
  void make(Move m) {
    states.emplace_back();
    if (m == NullMove)
      pos.make_null_move(states.back());
    else
      pos.make_move(m, states.back());
    moves.push_back(m);
  }
  void unmake() {
    if (moves.back() == NullMove)
      pos.unmake_null_move();
    else
      pos.unmake_move(moves.back());
    moves.pop_back();
    states.pop_back();
  }
  // A move as UCI text ("0000" for a null move); false when it is not legal.
  bool make_text(const std::string& text) {
    Move m = text == "0000" ? NullMove : move_from_text(pos, text);
    if (m == NoMove || (m == NullMove && pos.checkers())) return false;
    make(m);
    return true;
  }
};

// Both accumulators of a position by the plain kernel alone.
std::vector<int16_t> plain_refresh(const Position& pos, const Network& network) {
  const int hidden = network.hidden;
  std::vector<int16_t> out(2 * hidden);
  for (Color p : {White, Black}) {
    std::vector<const int16_t*> rows;
    for (Bitboard b = pos.pieces(); b;) {
      Square s = pop_lsb(b);
      rows.push_back(network.row(feature_index(p, pos.piece_on(s), s)));
    }
    Plain::add_rows(out.data() + p * hidden, network.hidden_biases, rows.data(), int(rows.size()),
                    nullptr, 0, hidden);
  }
  return out;
}

// The thread's accumulators of the position equal the plain refresh, and the
// output of this build's kernels equals the plain output on them.
void expect_up_to_date(const Position& pos, AccumulatorStack& stack) {
  const Network& network = *active_network();
  const int hidden = network.hidden;
  const int16_t* values = position_accumulators(pos, stack, network);
  const std::vector<int16_t> fresh = plain_refresh(pos, network);
  ASSERT_EQ(std::memcmp(values, fresh.data(), fresh.size() * sizeof(int16_t)), 0) << pos.fen();
  const Color us = pos.side_to_move();
  EXPECT_EQ(Active::output_sum(values + us * hidden, values + (us ^ 1) * hidden,
                               network.output_weights, hidden),
            Plain::output_sum(fresh.data() + us * hidden, fresh.data() + (us ^ 1) * hidden,
                              network.output_weights, hidden))
      << pos.fen();
}

struct MoveLine {
  const char* what;
  const char* fen;
  bool chess960;
  std::vector<const char*> moves;
};

// clang-format off
const MoveLine MoveLines[] = {
  {"castling both ways", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", false,
   {"e1g1", "e8c8", "f1e1", "d8e8", "a1b1", "h8g8"}},
  {"castling the other ways", "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", false,
   {"e1c1", "e8g8", "0000", "f8e8", "d1e1"}},
  {"en passant for both", StartFen, false,
   {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6", "h7h6", "a2a3", "b7b5", "a3a4", "b5b4", "c2c4",
    "b4c3"}},
  {"promotions, with and without capture", "1r6/P6k/8/8/8/8/6Kp/8 w - - 0 1", false,
   {"a7b8q", "h2h1n", "b8b2", "h1f2", "g2f2"}},
  {"under-promotion pushes", "8/P6k/8/8/8/8/6Kp/8 w - - 0 1", false,
   {"a7a8r", "h2h1b", "g2h1", "0000", "a8a1"}},
  {"captures of every kind", "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
   false, {"c4f7", "e8f7", "f3e5", "c6e5", "d2d4", "e5f3", "d1f3", "d8e7"}},
  {"Chess960: king onto the rook's square", "rk4r1/pppppppp/8/8/8/8/PPPPPPPP/RK4R1 w GAga - 0 1",
   true, {"b1g1", "b8a8", "g1h1", "0000", "a2a3"}},
  {"Chess960: the rook stays where it stood", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", true,
   {"e1f1", "e8d7", "0000", "d7e6"}},
  {"Chess960: king and rook swap", "1k6/8/8/8/8/8/8/5KR1 w G - 0 1", true, {"f1g1", "b8c7"}},
};
// clang-format on

TEST(Accumulator, LinesOfMovesEqualARefreshAtEveryStep) {
  install_test_network(make_test_network(256, 11));
  auto stack = std::make_unique<AccumulatorStack>();
  for (const MoveLine& c : MoveLines) {
    SCOPED_TRACE(c.what);
    // Evaluated at every ply, then only at the end (a walk of several moves).
    for (bool every_ply : {true, false}) {
      Line line(c.fen, c.chess960);
      expect_up_to_date(line.pos, *stack);
      for (const char* text : c.moves) {
        ASSERT_TRUE(line.make_text(text)) << text << " in " << line.pos.fen();
        if (every_ply) expect_up_to_date(line.pos, *stack);
      }
      expect_up_to_date(line.pos, *stack);
      // Back to the start, and forward on another move at each stage.
      while (!line.moves.empty()) {
        line.unmake();
        expect_up_to_date(line.pos, *stack);
        std::vector<Move> others = legal_moves(line.pos);
        if (others.empty()) continue;
        line.make(others.back());
        expect_up_to_date(line.pos, *stack);
        line.unmake();
      }
    }
  }
}

// Random trees: moves, null moves and unmade moves in any order, evaluated
// at random, from positions with castling, en passant and promotions to
// come; with a network of trained-like weights and one whose sums wrap.
TEST(Accumulator, RandomLinesEqualARefreshAndThePlainKernels) {
  const TestNetwork networks[] = {make_test_network(256, 21), make_test_network(64, 22, FullRange)};
  TestRandom rng{0x2545F4914F6CDD1DULL};
  const std::vector<PoolEntry>& pool = position_pool();
  ASSERT_GT(pool.size(), 100u);
  for (const TestNetwork& net : networks) {
    install_test_network(net);
    auto stack = std::make_unique<AccumulatorStack>();
    for (size_t start = 0; start < pool.size(); start += 13) {
      Line line(pool[start].fen, pool[start].chess960);
      for (int step = 0; step < 60; ++step) {
        const int roll = rng.below(10);
        std::vector<Move> moves = legal_moves(line.pos);
        if (roll < 3 && !line.moves.empty())
          line.unmake();
        else if (roll == 3 && !line.pos.checkers())
          line.make(NullMove);
        else if (!moves.empty())
          line.make(moves[rng.below(int(moves.size()))]);
        if (rng.below(2)) expect_up_to_date(line.pos, *stack);
        if (HasFatalFailure()) return;
      }
    }
  }
}

// A game longer than the stack's slots: they are reused around the ring.
TEST(Accumulator, LongGamesWrapAroundTheSlots) {
  install_test_network(make_test_network(32, 31));
  auto stack = std::make_unique<AccumulatorStack>();
  for (int every : {1, 3, 40}) {
    Line line(StartFen, false);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int ply = 0; ply < 2 * AccumulatorSlots + 10; ++ply) {
      ASSERT_TRUE(line.make_text(shuffle[ply % 4]));
      if (ply % every == 0) expect_up_to_date(line.pos, *stack);
    }
    expect_up_to_date(line.pos, *stack);
  }
}

TEST(Accumulator, ANewNetworkIsNeverServedTheOldValues) {
  auto stack = std::make_unique<AccumulatorStack>();
  Line line(StartFen, false);
  ASSERT_TRUE(line.make_text("e2e4"));
  install_test_network(make_test_network(64, 41));
  expect_up_to_date(line.pos, *stack);
  install_test_network(make_test_network(64, 42));  // the same size, other weights
  expect_up_to_date(line.pos, *stack);
  install_test_network(make_test_network(128, 43));
  expect_up_to_date(line.pos, *stack);
}

// The kernels alone on random values of the whole int16 range, where every
// sum wraps: any number of rows to add and to take away, any allowed size.
TEST(Accumulator, VectorKernelsEqualThePlainOnes) {
  uint64_t seed = 51;
  std::vector<int16_t> pool(NetworkKernels::MaxRows * NetworkMaxHidden + 3 * NetworkMaxHidden);
  for (int16_t& v : pool) v = network_fixture::value_in(seed, AnyInt16);
  for (int hidden : {32, 96, 256, 1024}) {
    const int16_t* rows[NetworkKernels::MaxRows];
    for (int k = 0; k < NetworkKernels::MaxRows; ++k) rows[k] = pool.data() + k * hidden;
    const int16_t* in = pool.data() + NetworkKernels::MaxRows * NetworkMaxHidden;
    const std::pair<int, int> counts[] = {{0, 0}, {1, 1}, {1, 2}, {2, 2}, {32, 0}, {0, 2}};
    for (auto [added, removed] : counts) {
      std::vector<int16_t> plain(hidden), vector(hidden);
      Plain::add_rows(plain.data(), in, rows, added, rows + added % 30, removed, hidden);
      Active::add_rows(vector.data(), in, rows, added, rows + added % 30, removed, hidden);
      EXPECT_EQ(plain, vector) << hidden << " " << added << " " << removed;
    }
    const int16_t* weights = in + NetworkMaxHidden;
    EXPECT_EQ(Plain::output_sum(in, rows[0], weights, hidden),
              Active::output_sum(in, rows[0], weights, hidden))
        << hidden;
  }
}

// The forward pass as the format defines it, in 64-bit arithmetic, straight
// from the file's weights.
int64_t defined_output(const TestNetwork& net, const Position& pos) {
  const int h = net.hidden;
  std::vector<int64_t> acc[2] = {std::vector<int64_t>(h), std::vector<int64_t>(h)};
  for (Color p : {White, Black}) {
    for (int i = 0; i < h; ++i) acc[p][i] = net.hidden_biases[i];
    for (Square s = SqA1; s <= SqH8; ++s) {
      const Piece pc = pos.piece_on(s);
      if (pc == NoPiece) continue;
      const int c = color_of(pc), t = type_of(pc) - 1;
      const int feature = (c == p ? 0 : 384) + 64 * t + (p == White ? s : s ^ 56);
      for (int i = 0; i < h; ++i) acc[p][i] += net.weight(feature, i);
    }
  }
  auto crelu = [](int64_t x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
  const Color us = pos.side_to_move();
  int64_t out = net.output_bias;
  for (int i = 0; i < h; ++i)
    out += crelu(acc[us][i]) * net.output_weights[i] +
           crelu(acc[us ^ 1][i]) * net.output_weights[h + i];
  return out;
}

TEST(Accumulator, OutputIsTheDefinedOne) {
  const TestNetwork net = make_test_network(128, 61);
  install_test_network(net);
  auto stack = std::make_unique<AccumulatorStack>();
  const std::vector<PoolEntry>& pool = position_pool();
  int nonzero = 0;
  for (size_t i = 0; i < pool.size(); i += 5) {
    Line line(pool[i].fen, pool[i].chess960);
    const int64_t expected = defined_output(net, line.pos);
    const int32_t out = network_output(*active_network(),
                                       position_accumulators(line.pos, *stack, *active_network()),
                                       line.pos.side_to_move());
    ASSERT_EQ(out, expected) << line.pos.fen();
    EXPECT_EQ(network_centipawns(out), int(expected * 400 / (255 * 1024)));
    nonzero += network_centipawns(out) != 0;
  }
  EXPECT_GT(nonzero, 10);
  // 652 * 400 / (255 * 1024) is 0.999: truncated toward zero on both sides.
  EXPECT_EQ(network_centipawns(-652), 0);
  EXPECT_EQ(network_centipawns(652), 0);
  EXPECT_EQ(network_centipawns(-653), -1);
  EXPECT_EQ(network_centipawns(-261120), -400);
}

TEST(Accumulator, EvalPrintsTheRawNetworkScore) {
  const TestNetwork net = make_test_network(64, 71);
  install_test_network(net);
  for (const char* fen :
       {StartFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1"}) {
    Line line(fen, false);
    const int cp = int(defined_output(net, line.pos) * 400 / (255 * 1024));
    const std::string expected = "Network evaluation: " + std::string(cp > 0 ? "+" : "") +
                                 std::to_string(cp) + " cp (side to move)\n";
    EXPECT_NE(trace_network(line.pos).find(expected), std::string::npos) << trace_network(line.pos);
  }
}

}  // namespace

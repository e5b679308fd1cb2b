#include <random>
#include <vector>

#include "board/movegen.h"
#include "eval_test_setup.h"

namespace {

struct StartCase {
  const char* fen;
  bool chess960;
};

// Middle games and end games, with and without castling rights; the
// Chess960 start has bishops in the corners behind their pawns.
const StartCase Starts[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false},
    {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 9", false},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", false},
    {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1", true},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", false},
    {"8/5pk1/6p1/8/8/1b2B1P1/5PK1/8 w - - 0 1", false},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", false},
    {"8/8/4k3/8/4P3/4K3/7R/r7 w - - 0 1", false},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", false},
    {"4k3/pp4pp/8/8/8/8/PP3PPP/4K3 w - - 0 1", false},
    {"4k3/8/8/8/8/8/8/4KBN1 w - - 0 1", false},
    // Crowded artificial armies: king danger and mobility at their extremes.
    {"rnbqkbnr/qqqqqqqq/8/8/8/8/QQQQQQQQ/RNBQKBNR w KQkq - 0 1", false},
};

struct Sample {
  std::string fen;
  bool chess960;
};

// Positions met along seeded random legal playouts.
std::vector<Sample> sample_positions() {
  std::mt19937 rng(20240611);
  std::vector<Sample> out;
  OwnedEvalState eval;
  for (const StartCase& start : Starts)
    for (int game = 0; game < 4; ++game) {
      std::vector<PositionState> states(64);
      Position pos;
      EXPECT_TRUE(pos.set_from_fen(start.fen, start.chess960, &states[0], &eval.hooks))
          << start.fen << ": " << fen_error(start.fen, start.chess960);
      for (int ply = 1; ply < 40; ++ply) {
        MoveBuffer moves(pos);
        if (moves.size() == 0) break;
        const Move m = moves.moves[rng() % moves.size()].move;
        pos.make_move(m, states[ply]);
        if (ply % 4 == game % 4) out.push_back({pos.fen(), start.chess960});
      }
    }
  return out;
}

TEST_F(EvalTest, EvaluationIsColourSymmetric) {
  const std::vector<Sample> samples = sample_positions();
  ASSERT_GT(samples.size(), 300u);
  for (const Sample& s : samples) {
    TestPosition a(s.fen, s.chess960);
    TestPosition b(s.fen, s.chess960);
    b.pos.flip();

    EXPECT_EQ(evaluate(a.pos), evaluate(b.pos)) << s.fen << " / " << b.pos.fen();

    // The white-side figures of the two tables are each other's negation.
    const std::string ta = trace_evaluation(a.pos);
    const TraceSummary sa = last_trace_summary();
    const std::string tb = trace_evaluation(b.pos);
    const TraceSummary sb = last_trace_summary();
    EXPECT_EQ(sa.total, -sb.total) << s.fen;
    // With a drawn end-game half the strong side is arbitrary and unused.
    if (score_eg(sa.total) != 0) {
      EXPECT_EQ(sa.scale_factor, sb.scale_factor) << s.fen;
    }
    const std::string tag = "Total evaluation: ";
    const double wa = std::stod(ta.substr(ta.find(tag) + tag.size()));
    const double wb = std::stod(tb.substr(tb.find(tag) + tag.size()));
    EXPECT_DOUBLE_EQ(wa, -wb) << s.fen;
  }
}

}  // namespace

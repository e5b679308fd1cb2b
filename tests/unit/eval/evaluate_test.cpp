/*
 * Checks evaluate() and the printed trace against each other. Small positions pin down the tempo
 * bonus of 28, the optimism term, the early exit on a large material lead and the endgame scale
 * factors. The trace is then parsed back to show that its table and its total agree with the
 * returned value. The two differ in viewpoint: evaluate() speaks for the side to move, the trace
 * for White, so the tests flip the sign when Black is to move.
 */
#include <cmath>
#include <sstream>

#include "eval/eval_state.h"
#include "eval_test_setup.h"

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// The number after "Total evaluation: ".
double trace_total(const std::string& text) {
  // std::stod stops at the first character that is not part of the number, so the trailing "(white
  // side)" does no harm. A missing tag yields NAN, which equals nothing and so fails the caller's
  // comparison.
  const std::string tag = "Total evaluation: ";
  const size_t at = text.find(tag);
  return at == std::string::npos ? NAN : std::stod(text.substr(at + tag.size()));
}

TEST_F(EvalTest, StartPositionGivesTempoPlusOptimism) {
  TestPosition t(StartFen);
  EXPECT_EQ(evaluate(t.pos), 28);
  // Only the middlegame half shows up, because with all pieces on the board the endgame half has
  // no weight: the result is 50 + 28 = 78, and -22 once the sign is turned.
  t.eval.state->optimism = pack_score(50, 25);
  EXPECT_EQ(evaluate(t.pos), 50 + 28);
  t.eval.state->optimism = -pack_score(50, 25);  // favouring black
  EXPECT_EQ(evaluate(t.pos), -50 + 28);

  // A new TestPosition starts with zero optimism, so Black to move in the symmetric position gets
  // just the tempo.
  TestPosition black(std::string(StartFen).replace(std::string(StartFen).find(" w "), 3, " b "));
  EXPECT_EQ(evaluate(black.pos), 28);
}

TEST_F(EvalTest, PositionWithoutStateUsesOneOfItsOwn) {
  init_test_tables();
  PositionState st{};
  Position pos;
  // The null hook record leaves the position without an evaluation state, and evaluate() must
  // still give the usual 28.
  ASSERT_TRUE(pos.set_from_fen(StartFen, false, &st, nullptr));
  EXPECT_EQ(evaluate(pos), 28);
}

TEST_F(EvalTest, QueenUpExitsLazilyWithoutTempo) {
  TestPosition t("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const MaterialCacheEntry& me = lookup_material_entry(t.pos, *t.eval.state);
  const PawnCacheEntry& pe = lookup_pawn_entry(t.pos, *t.eval.state);
  // Rebuilds the score that the early exit works from: piece squares, material imbalance and pawn
  // structure, all from White's side. The plain average of its two halves, with no phase
  // weighting, is the expected value.
  const Score base = t.pos.square_score() + me.imbalance_score() + pe.structure_score[White] -
                     pe.structure_score[Black];
  const Value lazy = (score_mg(base) + score_eg(base)) / 2;
  // Guards the premise of the test: a smaller lead might not take the early exit at all.
  ASSERT_GT(lazy, 1500);
  EXPECT_EQ(evaluate(t.pos), lazy);

  TestPosition b("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(evaluate(b.pos), -lazy);

  // Nothing is recorded: every row of the table shows zeros.
  const std::string text = trace_evaluation(t.pos);
  // Both searches must find the same place, so the first Total row has to be the one with zeros.
  EXPECT_EQ(text.find("       Total | "
                      " ----  ---- |  ----  ---- |  0.00  0.00\n"),
            text.find("       Total | "));
  EXPECT_DOUBLE_EQ(trace_total(text), std::round(lazy * 100.0 / 213) / 100);
}

struct ScaleCase {
  const char* fen;
  // Out of 64, where 64 leaves the endgame score whole and 16 keeps a quarter of it.
  ScaleFactor expected;
  const char* why;
};

TEST_F(EvalTest, EndGameScalingByBishopsAndPawns) {
  // The last row would reach 40 + 7 * 5 = 75 for its five pawns and is held at 64.
  const ScaleCase cases[] = {
      // No passed pawn; files f and h hold one colour only: asymmetry 2.
      {"8/4k1p1/8/5b2/8/2K1B3/5PPP/8 w - - 0 1", 8 + 4 * 2, "opposite bishops alone"},
      {"r3k3/6p1/8/5b2/8/2K1B3/5PPP/R7 w - - 0 1", 40 + 2 * 3, "opposite bishops with rooks"},
      {"r3k3/6p1/8/4b3/8/2K1B3/5PPP/R7 w - - 0 1", 40 + 7 * 3, "same-coloured bishops"},
      {"3rk3/4p3/8/8/8/8/8/Q3K3 w - - 0 1", 40, "strong side without pawns"},
      {"r3k3/pppp4/8/8/8/8/PPPPP3/R3K3 w - - 0 1", 64, "five pawns reach the cap"},
  };
  for (const ScaleCase& c : cases) {
    TestPosition t(c.fen);
    // The trace has to run first, since the summary read next describes the latest traced
    // position.
    trace_evaluation(t.pos);
    const TraceSummary s = last_trace_summary();
    // The rows count White's pawns, so their factors apply only while the endgame total favours
    // White.
    ASSERT_GT(score_eg(s.total), 0) << c.why;
    EXPECT_EQ(s.scale_factor, c.expected) << c.why;
    // The blend the returned value comes from.
    const Value v =
        (score_mg(s.total) * s.phase + s.scale_factor * (128 - s.phase) * score_eg(s.total) / 64) /
        128;
    EXPECT_EQ(evaluate(t.pos), v + 28) << c.why;
  }
}

TEST_F(EvalTest, TraceTableLayout) {
  TestPosition t(StartFen);
  t.eval.state->optimism = pack_score(40, 20);
  const std::string text = trace_evaluation(t.pos);
  EXPECT_EQ(t.eval.state->optimism, 0);  // the table shows the plain evaluation

  std::istringstream in(text);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  // Three heading lines, thirteen terms, a rule and the Total row, then a blank line and the
  // closing sentence.
  ASSERT_EQ(lines.size(), 3u + 13u + 2u + 2u);
  EXPECT_EQ(lines[0], "     Term    |    White    |    Black    |    Total   ");
  EXPECT_EQ(lines[1], "             |   MG    EG  |   MG    EG  |   MG    EG ");
  EXPECT_EQ(lines[2], " ------------+-------------+-------------+------------");
  EXPECT_EQ(lines[16], lines[2]);
  // 72/-16 of structure per side: 0.34 / -0.08 in pawns of 213.
  EXPECT_EQ(lines[5], "       Pawns |  0.34 -0.08 |  0.34 -0.08 |  0.00  0.00");
  EXPECT_EQ(lines[3].substr(0, 27), "    Material |  ----  ---- ");
  EXPECT_EQ(lines[3], "    Material |  ----  ---- |  ----  ---- |  0.00  0.00");
  EXPECT_EQ(lines[15].substr(0, 15), "  Initiative | ");
  EXPECT_EQ(lines[17].substr(0, 15), "       Total | ");
  EXPECT_EQ(lines[18], "");
  // 28 / 213 is 0.131, printed as 0.13; had the optimism of 40 been counted, the figure would be
  // 0.32.
  EXPECT_EQ(lines[19], "Total evaluation: 0.13 (white side)");
}

TEST_F(EvalTest, TraceTotalIsTheWhiteSideValue) {
  const char* fens[] = {
      "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 9",
      "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 b - - 0 9",
      "4k3/8/4K3/4P3/8/8/8/8 b - - 0 1",
  };
  for (const char* fen : fens) {
    TestPosition t(fen);
    const Value v = evaluate(t.pos);
    // The KPK row is -10217 for Black to move, so White's value is 10217 and the trace must print
    // 47.97.
    const Value white = t.pos.side_to_move() == White ? v : -v;
    EXPECT_DOUBLE_EQ(trace_total(trace_evaluation(t.pos)), std::round(white * 100.0 / 213) / 100)
        << fen;
  }
}

}  // namespace

/*
 * Guards the evaluation as a whole by comparing evaluate() with a table of recorded values, so a
 * change in speed or structure that shifts a result by even one point is caught. Each position is
 * evaluated twice on a state of its own and then once more on a state shared by the whole table.
 * The first pass covers empty and freshly filled caches, the second covers caches already holding
 * entries of other positions, where a wrong match would show up as a wrong value.
 */
#include "eval_test_setup.h"

namespace {

// Values of positions met on random walks from the bench positions, with and
// without optimism, recorded from the engine: the evaluation's rules are
// fixed, so any change of how it is computed must give the same values.
struct ValueCase {
  const char* fen;
  // Also settles how the castling field is read: the Chess960 rows name rooks by file letter, such
  // as HF or Cca.
  bool chess960;
  // Middlegame and endgame halves from White's point of view, packed into one score before use.
  int optimism_mg, optimism_eg;
  // From the side to move's point of view, so -832 in the first row, with Black to move, favours
  // White.
  Value value;
};

// clang-format off
const ValueCase ValueCases[] = {
    {"r3k3/2n1pbbn/7p/p1pP1PP1/p1PN4/R4Q2/1B5q/1NK4R b - - 2 37", false, 0, 0, -832},
    {"2b3r1/rp1n4/1P1b1npp/2p1p1k1/p3p1P1/2PPN1P1/P2B3P/RB1K1R2 b - - 0 34", false, 0, 0, 899},
    {"3r1rk1/p1p1q3/4p1p1/2nb4/Bp3P1b/7P/PPP1K2P/R1Bn3R w - - 5 28", false, 0, 0, -4520},
    {"7r/8/8/KR1p2P1/5p1k/8/4P3/8 b - - 12 23", false, 0, 0, 104},
    {"1r6/5n1p/1pP5/p2bk3/6p1/P1P2RN1/3B3P/7K b - - 7 55", false, 0, 0, 409},
    {"1B1b2rr/4n1kp/2b2p2/1N1B2P1/3p4/3n1P1P/PPPN4/1K2R2R b - - 5 31", false, 0, 0, -898},
    {"1r2b2r/p7/1p1b3p/1NBk1ppP/PnNp2n1/8/1PPK1PP1/2R2BR1 b - - 8 27", false, 19, 4, -168},
    {"1r1q1r1k/1p3ppB/p1p4B/3p1b2/1P3n2/2P4P/P2N2PK/1R2R3 w - - 4 30", false, 0, 0, -1999},
    {"6k1/2QB4/1p2PP1p/1rr5/q4n2/1R4P1/8/6Kb w - - 3 71", false, 0, 0, -1648},
    {"q7/p5bN/2r1n2r/2P5/1P1kpp1p/3b3P/PR1K4/2B1R3 b - - 11 41", false, 0, 0, 3840},
    {"5qk1/8/p1r4p/1p4bB/P4P2/7P/R5b1/4K1n1 w - - 0 45", false, -5, -19, -4513},
    {"8/7p/rp2P3/4k3/4P2r/8/QR5p/3b3K w - - 4 69", false, 0, 0, 838},
    {"3r1k2/1rp2ppp/1bP3b1/p7/Q1p1pN1P/8/PP3PP1/1K1R3R w - - 11 29", false, 0, 0, 2455},
    {"4k3/1p3p2/1p5p/rR6/3P1pPN/P3p2P/R7/4K3 b - - 3 46", false, 0, 0, -1749},
    {"7k/8/r7/P4b1P/1p3Pq1/8/5K1Q/8 b - - 5 69", false, 0, 0, 1835},
    {"8/6p1/2k1P1Pp/7P/1Pp5/p2pK3/8/3N4 w - - 3 36", false, 0, 0, 447},
    {"1b6/3k1NP1/1p1p1p2/pP1PpP2/P3P3/7p/7K/8 b - - 1 23", false, 0, 0, -936},
    {"8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1", false, 0, 0, 75},
    {"8/Pkb5/8/8/7p/3K4/8/8 w - - 3 39", false, 0, 8, -760},
    {"4r3/7k/1p2p3/3pP2p/pP1P1P1P/P1R5/7K/8 b - - 3 12", false, 1, -15, -179},
    {"8/p6k/4p3/2PpP2p/1p1P1P1P/P7/1R2K3/8 b - - 11 18", false, 0, 0, -1564},
    {"8/3pk3/p1b5/Pp2P2P/2p2p1p/K1P2P1P/2P3B1/8 b - - 2 5", false, 0, 0, -208},
    {"3R4/4R3/8/8/8/5k2/8/3b3K w - - 14 52", false, 29, 20, 1799},
    {"6k1/6p1/P3R2p/3r4/N4p2/7P/1b3PP1/6K1 b - - 5 3", false, 0, 0, -652},
    {"6Q1/4k3/2Pp4/3P4/4p3/2N2pP1/rP3Pq1/2b1K3 w - - 0 14", false, 0, 0, -376},
    {"5k1b/5p2/3p2p1/P2Pp1p1/2p2P1P/B3P3/3R4/7K b - - 0 10", false, 0, 0, -1320},
    {"8/8/1P3p2/5P2/p7/3pK3/6B1/2k5 w - - 3 23", false, 0, 0, 876},
    {"4rk2/8/2P5/P1p2p2/2P2P2/5KNB/8/8 b - - 0 43", false, 0, 0, -1244},
    {"4k1r1/p7/8/1Np3Pp/1R5P/6P1/8/3R2K1 b - - 1 44", false, -21, 3, -2316},
    {"b1qnr1kr/1p1p1p2/p1pn3p/4Q1p1/P1Pb4/3P2PP/BP2PP1K/B2NNR1R w h - 1 10", true, 0, 0, 28},
    {"bbq2r1r/ppnppppk/8/2p5/2P4N/7P/PPnPPPP1/B1QN1RKR w HF - 2 7", true, 14, 11, -607},
    {"5R2/6n1/4R3/3N3r/p4Pkp/B7/2B1P2R/7K b - - 1 49", true, 8, -10, -4575},
    {"rkr3b1/p3p2p/B1n4q/2p2pp1/P1P2PP1/7P/4n3/bKRNNQB1 w Cca - 1 18", true, 0, 0, -1631},
};
// clang-format on

TEST_F(EvalTest, RecordedPositionsKeepTheirValues) {
  // Each position alone, then all on one state whose caches hold the others.
  TestPosition shared(ValueCases[0].fen, ValueCases[0].chess960);
  // The repeated call must not change the answer: what the first call stored has to lead to the
  // same value as computing it.
  for (const ValueCase& c : ValueCases) {
    TestPosition t(c.fen, c.chess960);
    t.eval.state->optimism = pack_score(c.optimism_mg, c.optimism_eg);
    EXPECT_EQ(evaluate(t.pos), c.value) << c.fen;
    EXPECT_EQ(evaluate(t.pos), c.value) << c.fen << ", from the caches";
  }
  for (const ValueCase& c : ValueCases) {
    // Position and record are new for each row, and only the hooks tie them to the shared state.
    // The position held by the shared object itself is never evaluated; it just brings that state
    // into being.
    PositionState st{};
    Position pos;
    ASSERT_TRUE(pos.set_from_fen(c.fen, c.chess960, &st, &shared.eval.hooks));
    // Optimism lives in the shared state and would carry over from the row before, so it is set
    // each time, zeros included, before evaluate() reads it.
    shared.eval.state->optimism = pack_score(c.optimism_mg, c.optimism_eg);
    EXPECT_EQ(evaluate(pos), c.value) << c.fen << ", on a shared state";
  }
}

}  // namespace

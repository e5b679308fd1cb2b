/*
 * Checks the special rules for simple endings in two ways: the final number that evaluate()
 * returns, and the scale factor that a material entry gives for one colour. Both tests walk a
 * table of positions and build a new TestPosition for each row, so no row sees cache entries left
 * by another. The expected values are written as sums of their parts, which shows the rule behind
 * a number and not just its result. Positions with colours swapped or the other side to move check
 * that a rule treats both sides alike.
 */
#include "eval/eval_state.h"
#include "eval_test_setup.h"

namespace {

struct ValueCase {
  const char* fen;
  // A win for the side that is not to move is therefore negative: the same KPK board expects 10217
  // with White to move and -10217 with Black to move.
  Value expected;  // from the side to move's point of view
  const char* why;
};

// Each value evaluator's result goes through evaluate() unchanged (no tempo).
TEST_F(EvalTest, ValueEvaluatorsReturnTheirRuleWithoutTempo) {
  // The small terms can be recounted on the board. In the race row, e6 to e3 is 3 steps, d3 to e3
  // is 1 and e4 to e1 is 3, so the sum is 200 - 8 * -1 = 208. In the escorted row, the king on h8
  // is 5 steps from the pawn on c3, which gives 80 - 40 = 40.
  const ValueCase cases[] = {
      {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 10000 + 213 + 4, "KPK win, rank index of e5"},
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", -(10000 + 213 + 4), "KPK win, weak side to move"},
      {"8/8/8/8/4p3/4k3/8/4K3 b - - 0 1", 10000 + 213 + 4, "KPK win for black"},
      {"7k/8/8/8/8/8/7P/K7 w - - 0 1", 0, "KPK rook pawn, king in the corner"},
      {"4k3/8/8/8/8/8/8/NN2K3 w - - 0 1", 0, "KNNK"},
      {"nn2k3/8/8/8/8/8/8/4K3 w - - 0 1", 0, "KNNK for black"},
      {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0, "lone king stalemated"},
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", 1289 + 70 + 10 + 10000,
       "KRK: edge e8 70, kings 7 apart 10"},
      {"4k3/8/8/8/8/8/8/R3K3 b - - 0 1", -(1289 + 70 + 10 + 10000), "KRK, weak side to move"},
      {"4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1", 0, "KNNK is in the registry before the mating rule"},
      {"8/8/8/8/8/1Q6/2pk4/K7 w - - 0 1", 80, "KQKP: bishop pawn on the seventh, king beside it"},
      {"8/8/8/8/8/1Q6/3pk3/K7 w - - 0 1", 60 + 2687 - 213, "KQKP: centre pawn"},
      {"4k3/8/8/8/8/8/8/3QK2r w - - 0 1", 2687 - 1378 + 70 + 10, "KQKR"},
      {"8/8/8/8/8/2k5/8/KBN5 w - - 0 1", 10000 + 100 + 4000,
       "KBNK, light bishop: corner bonus of c6"},
      {"4k3/8/8/8/8/8/8/2R1K2b w - - 0 1", 70, "KRKB"},
      {"n3k3/8/8/8/8/8/8/2R1K3 w - - 0 1", 70 + 60, "KRKN: knight four squares from its king"},
      {"4k3/8/8/8/4p3/8/8/R3K3 w - - 0 1", 1378 - 3,
       "KRKP: strong king below the pawn on its file"},
      {"4k3/8/8/8/8/8/p7/4K2R w - - 0 1", 1378 - 4, "KRKP: defending king far from pawn and rook"},
      {"R6K/8/8/8/8/2p5/3k4/8 w - - 0 1", 80 - 8 * 5, "KRKP: pawn escorted, attacking king far"},
      {"R7/8/4K3/8/4p3/3k4/8/8 w - - 0 1", 200 - 8 * (3 - 1 - 3), "KRKP: the race"},
      {"4k3/8/8/8/8/8/p7/NN2K3 w - - 0 1", 2 * 865 - 213 + 70, "KNNKP"},
  };
  for (const ValueCase& c : cases) {
    TestPosition t(c.fen);
    EXPECT_EQ(evaluate(t.pos), c.expected) << c.why;
  }
}

struct ScaleCase {
  const char* fen;
  // The colour whose winning chances are scaled, not the side to move; the first two rows ask
  // about both colours on one board and expect 0 and 64.
  Color strong;
  ScaleFactor expected;
  const char* why;
};

// The scaling evaluators via the material entry: their verdict, or the
// strong side's default when they have none.
TEST_F(EvalTest, ScalingEvaluatorsGiveTheirVerdicts) {
  // Square colours decide the bishop rows. A bishop on b1 controls the light corner a8, while one
  // on c1 never can. In the last KBPKB row both bishops are dark, but the king on d7 blocks the
  // pawn from a light square, where White's bishop cannot attack it.
  const ScaleCase cases[] = {
      {"4k3/8/4P3/8/8/2K5/7R/r7 b - - 0 1", White, 0,
       "KRPKR: king on the queening square, rook on rank 1"},
      {"4k3/8/4P3/8/8/2K5/7R/r7 b - - 0 1", Black, 64, "KRPKR asked for the side without the pawn"},
      {"R7/7r/2k5/8/8/4p3/8/4K3 w - - 0 1", Black, 0, "KRPKR mirrored for black"},
      {"7k/8/8/8/8/8/P7/1B2K3 w - - 0 1", White, 64, "bishop of the queening colour"},
      {"k7/8/8/8/8/8/P7/2B1K3 w - - 0 1", White, 0, "wrong bishop, king in the corner"},
      {"k7/8/8/8/8/P7/P7/4K3 w - - 0 1", White, 0, "rook pawns against a king in front"},
      {"8/8/8/8/8/P7/P7/k3K3 w - - 0 1", White, 64, "rook pawns, king behind them"},
      {"k7/7p/8/8/8/8/P7/4K3 w - - 0 1", White, 0, "KPKP, rook pawn, KPK draw"},
      {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", White, 64, "KPKP, pawn on rank 2, KPK win"},
      {"4k3/2b5/8/3K4/3P4/8/8/5B2 w - - 0 1", White, 0, "KBPKB opposite bishops"},
      {"4k3/1b6/8/3K4/3P4/8/8/5B2 w - - 0 1", White, 64, "KBPKB same-coloured bishops"},
      {"8/3k4/8/3P4/3K4/2B5/7b/8 w - - 0 1", White, 0,
       "KBPKB, king blockading on the other colour"},
      {"8/k7/8/P7/8/8/8/1N2K3 w - - 0 1", White, 64, "KNPK: pawn not yet on a7"},
      {"8/Pk6/8/8/8/8/8/1N2K3 w - - 0 1", White, 0, "KNPK: pawn on a7, king next to a8"},
  };
  for (const ScaleCase& c : cases) {
    TestPosition t(c.fen);
    // The entry is looked up directly instead of through evaluate(), so the verdict is seen before
    // it is blended into a value.
    const MaterialCacheEntry& e = lookup_material_entry(t.pos, *t.eval.state);
    EXPECT_EQ(entry_scale_factor(e, t.pos, c.strong), c.expected) << c.why;
  }
}

}  // namespace

/*
 * Checks what the material cache stores for a set of pieces: game phase, imbalance, default scale
 * factors and the evaluators chosen for it. A position is set up from a FEN or an endgame code,
 * looked up in the cache of an eval state, and the returned entry is compared with numbers worked
 * out by hand. Evaluators come either from shared arrays indexed by the strong colour or from the
 * endgame registry, which has to be built before positions are looked up against it. Evaluators
 * and cache slots are compared by address, so an equal copy would not pass.
 */
#include <set>

#include "eval/eval_state.h"
#include "eval_test_setup.h"

namespace {

// The reference points into the cache of t's own eval state, so use it only while t lives.
MaterialCacheEntry& entry_of(TestPosition& t) {
  return lookup_material_entry(t.pos, *t.eval.state);
}

TEST_F(EvalTest, StartPositionMaterialIsBalancedMiddleGame) {
  TestPosition t("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  const MaterialCacheEntry& e = entry_of(t);
  // Non-pawn material is 16662 here. The interpolation would give (16662 - 3915) * 128 / 11343 =
  // 143, so the phase has to be capped at 128.
  EXPECT_EQ(e.game_phase, 128);
  EXPECT_EQ(e.imbalance, 0);
  EXPECT_FALSE(e.has_value_evaluator());
  for (Color c : {White, Black}) {
    EXPECT_EQ(e.scaling_evaluators[c], nullptr);
    EXPECT_EQ(e.default_scale_factors[c], ScaleNormal);
  }
}

TEST_F(EvalTest, ImbalanceCountsTheBishopPairAndCrossTerms) {
  // White: pair 1438 + 2 x (opp knight 42) = 1522; black: knight 9 - 62 and
  // bishop 59 + 4 give 10; (1522 - 10) / 16 = 94.
  TestPosition t("4k3/8/8/3bn3/8/8/8/2BBK3 w - - 0 1");
  const MaterialCacheEntry& e = entry_of(t);
  EXPECT_EQ(e.imbalance, 94);
  EXPECT_EQ(e.imbalance_score(), pack_score(94, 94));
  // Non-pawn material is 2 x 830 + 782 + 830 = 3272, below the lower limit of 3915, so the phase
  // stops at 0 instead of going negative.
  EXPECT_EQ(e.game_phase, 0);
  EXPECT_EQ(e.default_scale_factors[White], 14);
  EXPECT_EQ(e.default_scale_factors[Black], 14);
}

TEST_F(EvalTest, GamePhaseInterpolatesNonPawnMaterial) {
  // Two queens, two rooks and two bishops: npm 9296.
  TestPosition t("2bqk2r/8/8/8/8/8/8/R2QKB2 w - - 0 1");
  // 2 x 2529 + 2 x 1289 + 2 x 830.
  EXPECT_EQ(t.pos.piece_material(), 9296);
  // 5381 * 128 / 11343 is 60 after integer division, well inside the two limits.
  EXPECT_EQ(entry_of(t).game_phase, (9296 - 3915) * 128 / 11343);
}

// Expected entry for one FEN. The evaluators are untyped pointers because value and scaling
// evaluators differ in type and only their identity is compared; nullptr means that none may be
// chosen.
struct PatternCase {
  const char* fen;
  const void* value_evaluator;
  const void* white_scaling;
  const void* black_scaling;
  int white_default, black_default;
  const char* why;
};

TEST_F(EvalTest, MaterialPatternsPickTheGenericEvaluators) {
  const PatternCase cases[] = {
      {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", &MateWithMaterialEval[White], nullptr, nullptr, 64, 64,
       "KRK"},
      {"r3k3/8/8/8/8/8/8/4K3 w - - 0 1", &MateWithMaterialEval[Black], nullptr, nullptr, 64, 64,
       "KKR"},
      {"4k3/4p3/8/8/8/8/8/1q2K3 w - - 0 1", &MateWithMaterialEval[Black], nullptr, nullptr, 64, 64,
       "pawns do not stop the mating rule"},
      {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", nullptr, nullptr, nullptr, 0, 0, "KBK draws"},
      {"4k3/8/8/8/8/8/P7/2B1K3 w - - 0 1", nullptr, &BishopAndPawnsEval[White], nullptr, 64, 0,
       "KBPK"},
      {"3rk3/4p3/8/8/8/8/8/Q3K3 w - - 0 1", nullptr, &QueenVsRookAndPawnsEval[White], nullptr, 64,
       64, "KQ against KRP"},
      {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", nullptr, &PawnsVsBareKingEval[White], nullptr, 64, 0,
       "KPPK"},
      {"4k3/pp6/8/8/8/8/8/4K3 w - - 0 1", nullptr, nullptr, &PawnsVsBareKingEval[Black], 0, 64,
       "KKPP"},
      {"4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", nullptr, &PawnVsPawnEval[White], &PawnVsPawnEval[Black],
       64, 64, "KPKP"},
      {"4k3/pp6/8/8/8/8/P7/4K3 w - - 0 1", nullptr, nullptr, nullptr, 64, 64, "other pawn endings"},
      {"3rk3/8/8/8/8/8/8/2BRK3 w - - 0 1", nullptr, nullptr, nullptr, 14, 14,
       "rook and bishop against rook"},
      {"4k3/8/8/8/8/8/8/1NB1K1b1 w - - 0 1", nullptr, nullptr, nullptr, 4, 0,
       "bishop and knight against bishop"},
  };
  // Each case gets its own TestPosition, so no entry is carried over from the case before.
  for (const PatternCase& c : cases) {
    TestPosition t(c.fen);
    const MaterialCacheEntry& e = entry_of(t);
    EXPECT_EQ(e.value_evaluator, c.value_evaluator) << c.why;
    EXPECT_EQ(e.scaling_evaluators[White], c.white_scaling) << c.why;
    EXPECT_EQ(e.scaling_evaluators[Black], c.black_scaling) << c.why;
    EXPECT_EQ(e.default_scale_factors[White], c.white_default) << c.why;
    EXPECT_EQ(e.default_scale_factors[Black], c.black_default) << c.why;
  }
}

const char* const Codes[] = {"KPK",   "KNNK",  "KBNK",  "KRKP",   "KRKB",   "KRKN",
                             "KQKP",  "KQKR",  "KNNKP", "KNPK",   "KNPKB",  "KRPKR",
                             "KRPKB", "KBPKB", "KBPKN", "KBPPKB", "KRPPKRP"};

TEST_F(EvalTest, EndgameRegistryFindsEveryCodeForBothStrongColours) {
  init_test_tables();
  auto state = std::make_unique<EvalState>();
  state->endgames.build();
  // 17 codes times two strong colours.
  EXPECT_EQ(state->endgames.size(), 34u);  // no two codes share a key

  std::set<Key> keys;
  for (const char* code : Codes) {
    const std::set<std::string> value_codes = {"KPK",  "KNNK", "KBNK", "KRKP", "KRKB",
                                               "KRKN", "KQKP", "KQKR", "KNNKP"};
    // A code that is not a value code has to be registered as a scaling one: 9 value codes and 8
    // scaling codes make up the 17.
    const bool scaling = !value_codes.count(code);
    for (Color c : {White, Black}) {
      PositionState st{};
      Position pos;
      pos.set_from_endgame_code(code, c, &st);
      // Gathers the key of each code and colour. 34 distinct keys at the end prove that swapping
      // the colours changes the key and that no two codes collide.
      keys.insert(pos.material_key());
      const MaterialCacheEntry& e = lookup_material_entry(pos, *state);
      if (!scaling) {
        const ValueEvaluator* v = state->endgames.find_value(pos.material_key());
        ASSERT_NE(v, nullptr) << code << " " << c;
        EXPECT_EQ(v->strong_side, c) << code;
        // The cache entry has to hold the registry's own object, not another evaluator for the
        // same side.
        EXPECT_EQ(e.value_evaluator, v) << code;
      } else {
        const ScalingEvaluator* s = state->endgames.find_scaling(pos.material_key());
        ASSERT_NE(s, nullptr) << code << " " << c;
        EXPECT_EQ(s->strong_side, c) << code;
        EXPECT_EQ(e.value_evaluator, nullptr) << code;
        EXPECT_EQ(e.scaling_evaluators[c], s) << code;
        // c ^ 1 is the other colour: only the strong side gets a scaling evaluator.
        EXPECT_EQ(e.scaling_evaluators[c ^ 1], nullptr) << code;
        // Found in the registry, so the defaults and imbalance stay untouched.
        EXPECT_EQ(e.imbalance, 0) << code;
      }
    }
  }
  EXPECT_EQ(keys.size(), 34u);
}

TEST_F(EvalTest, MaterialCacheHitReturnsTheSameSlot) {
  TestPosition a("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  TestPosition b("8/8/3k4/8/8/8/8/4K2R b - - 0 1");  // same material elsewhere
  MaterialCacheEntry& e = lookup_material_entry(a.pos, *a.eval.state);
  // Looks b up in a's state on purpose, since two states would have separate caches. King and rook
  // squares and the side to move differ, yet the slot is the same because only the material
  // counts.
  EXPECT_EQ(&lookup_material_entry(b.pos, *a.eval.state), &e);
}

}  // namespace

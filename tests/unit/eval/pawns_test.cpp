#include "eval/eval_state.h"
#include "eval_test_setup.h"

namespace {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST_F(EvalTest, StartPositionPawnsAreAllPhalanxAndOpposed) {
  TestPosition t(StartFen);
  PawnCacheEntry& e = lookup_pawn_entry(t.pos, *t.eval.state);
  for (Color c : {White, Black}) {
    EXPECT_EQ(e.structure_score[c], pack_score(72, -16));
    EXPECT_EQ(e.passed_pawns[c], 0u);
    EXPECT_EQ(e.weak_unopposed[c], 0);
    EXPECT_EQ(e.files_without_own_pawn[c], 0);
    EXPECT_EQ(e.pawns_by_square_colour[c][0], 4);
    EXPECT_EQ(e.pawns_by_square_colour[c][1], 4);
  }
  EXPECT_EQ(e.asymmetry, 0);
  EXPECT_EQ(e.pawn_attacks[White], rank_bits(2));
  EXPECT_EQ(&lookup_pawn_entry(t.pos, *t.eval.state), &e);
}

struct StructureCase {
  const char* fen;
  Color side;
  int mg, eg;
  int weak_unopposed;
  Bitboard passed;
  const char* why;
};

TEST_F(EvalTest, PawnStructureTermsPerSide) {
  const StructureCase cases[] = {
      {"4k3/8/8/8/8/8/3P4/4K3 w - - 0 1", White, -5, -15, 1, SquareMask[SqD2],
       "lone isolated pawn, passed"},
      {"4k3/3p4/8/8/8/8/3P4/4K3 w - - 0 1", White, -5, -15, 0, 0, "isolated but opposed"},
      // Rear pawn d2 isolated only; front pawn d3 isolated and doubled. An
      // own pawn ahead does not stop a pawn from counting as passed.
      {"4k3/8/8/8/8/3P4/3P4/4K3 w - - 0 1", White, -5 - 5 - 11, -15 - 15 - 56, 2,
       SquareMask[SqD2] | SquareMask[SqD3], "doubled pawns"},
      // e5 blocked by e6 but supported by d4, whose advance square d5 only
      // e6 attacks; d4 itself is backward.
      {"4k3/8/4p3/4P3/3P4/8/8/4K3 w - - 0 1", White, 49 - 9, 24 - 24, 1, SquareMask[SqE5],
       "blocked pawn passed by the second test"},
  };
  for (const StructureCase& c : cases) {
    TestPosition t(c.fen);
    PawnCacheEntry& e = lookup_pawn_entry(t.pos, *t.eval.state);
    EXPECT_EQ(score_mg(e.structure_score[c.side]), c.mg) << c.why;
    EXPECT_EQ(score_eg(e.structure_score[c.side]), c.eg) << c.why;
    EXPECT_EQ(e.weak_unopposed[c.side], c.weak_unopposed) << c.why;
    EXPECT_EQ(e.passed_pawns[c.side], c.passed) << c.why;
  }
}

TEST_F(EvalTest, EmptyPawnSetHasNoStructureAndNoPawnDistance) {
  TestPosition t("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
  PawnCacheEntry& e = lookup_pawn_entry(t.pos, *t.eval.state);
  for (Color c : {White, Black}) {
    EXPECT_EQ(e.structure_score[c], 0);
    EXPECT_EQ(e.files_without_own_pawn[c], 255);
    EXPECT_EQ(score_eg(king_shelter(e, c, t.pos)), 0);
  }
  EXPECT_EQ(e.asymmetry, 0);
}

TEST_F(EvalTest, KingShelterUsesTheCastlingSquaresWhileRightsRemain) {
  // f2 g2 h2 in front of g1: own square only once the rights are gone.
  TestPosition castled("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
  PawnCacheEntry& e1 = lookup_pawn_entry(castled.pos, *castled.eval.state);
  const Score on_g1 = king_shelter(e1, White, castled.pos);
  // 5 + shelter of f2 (edge distance 2, rank 1), g2 (1, 1), h2 (0, 1) minus
  // the storm of three missing enemy pawns.
  EXPECT_EQ(score_mg(on_g1), 5 + 75 + 61 + 81 - 4 - 44 - 89);
  EXPECT_EQ(score_eg(on_g1), -16);

  TestPosition centre("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
  PawnCacheEntry& e2 = lookup_pawn_entry(centre.pos, *centre.eval.state);
  const Score on_e1 = king_shelter(e2, White, centre.pos);
  EXPECT_EQ(score_mg(on_e1), score_mg(on_g1));  // g1's shelter is better and counts
  EXPECT_EQ(score_eg(on_e1), -16);              // distance from the real king, e1 to f2

  TestPosition no_rights("4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1");
  PawnCacheEntry& e3 = lookup_pawn_entry(no_rights.pos, *no_rights.eval.state);
  EXPECT_LT(score_mg(king_shelter(e3, White, no_rights.pos)), score_mg(on_g1));
  // The second level is keyed by king square and rights: a repeat is a hit.
  EXPECT_EQ(e3.shelter_king_square[White], SqE1);
  EXPECT_EQ(e3.shelter_castling_rights[White], 0);
}

TEST_F(EvalTest, KingShelterStaysRightWhileTheKingWandersOverOnePawnEntry) {
  // One pawn structure, the king stepping to and fro: every answer from the
  // shared entry must equal a fresh entry's, whichever slot holds it.
  const char* const fens[] = {
      "4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1", "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1",
      "4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1", "4k3/8/8/8/8/8/5PPP/7K w - - 0 1",
      "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1",  "4k3/8/8/8/8/8/5PPP/7K w - - 0 1",
      "4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1", "4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1",
      "4k3/8/8/8/8/8/5PPP/5K2 w - - 0 1",  "4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1",
      "4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1",
  };
  TestPosition shared(fens[0]);
  for (const char* fen : fens) {
    TestPosition t(fen);
    PawnCacheEntry& fresh = lookup_pawn_entry(t.pos, *t.eval.state);
    PawnCacheEntry& e = lookup_pawn_entry(t.pos, *shared.eval.state);
    for (Color c : {White, Black}) {
      const Score expected = king_shelter(fresh, c, t.pos);
      EXPECT_EQ(king_shelter(e, c, t.pos), expected) << fen;
      EXPECT_EQ(king_shelter(e, c, t.pos), expected) << fen << ", asked again";
    }
  }
}

TEST_F(EvalTest, CornerKingWithEnemyPawnInFrontIsBoxedIn) {
  TestPosition t("4k3/8/8/8/8/8/6Pp/7K w - - 0 1");
  PawnCacheEntry& e = lookup_pawn_entry(t.pos, *t.eval.state);
  // 374, then files f, g, h: no own pawn on f (2), own g2 (1, rank 1),
  // black h2 on h (edge 0) blocks nothing of ours: storm of rank 1.
  const int expected = 374 + (-10 - 4) + (61 - 44) + (-6 - 107);
  EXPECT_EQ(score_mg(king_shelter(e, White, t.pos)), expected);
}

}  // namespace

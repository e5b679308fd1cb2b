#include "eval_test_setup.h"
#include "uci/options.h"

namespace {

struct PsqCase {
  Piece piece;
  Square square;
  int mg, eg;
};

TEST_F(EvalTest, PieceSquareEntriesHoldMaterialPlusBonus) {
  const PsqCase cases[] = {
      {WhiteKnight, SqA1, 613, 760},
      {BlackKnight, SqA8, -613, -760},
      {WhitePawn, SqE2, 149, 220},
      {BlackPawn, SqE7, -149, -220},
      {WhiteKing, SqB1, 325, 41},
      {BlackKing, SqB8, -325, -41},
      {WhiteQueen, SqH8, 2529 - 2, 2687 - 75},  // h8 mirrors a8
      {WhitePawn, SqH2, 128 - 3, 213 - 20},     // pawns are not mirrored
  };
  for (const PsqCase& c : cases) {
    EXPECT_EQ(score_mg(PieceSquareTable[c.piece][c.square]), c.mg) << c.piece << " " << c.square;
    EXPECT_EQ(score_eg(PieceSquareTable[c.piece][c.square]), c.eg) << c.piece << " " << c.square;
  }
  for (Square s = SqA1; s <= SqH8; ++s)
    for (Piece pc : {0, 7, 8, 15}) EXPECT_EQ(PieceSquareTable[pc][s], 0);
}

TEST_F(EvalTest, PieceValueTableMirrorsColoursAndLeavesKingsAtZero) {
  set_default_piece_values();
  const int mg[] = {0, 128, 782, 830, 1289, 2529, 0};
  const int eg[] = {0, 213, 865, 918, 1378, 2687, 0};
  for (PieceType t = Pawn; t <= King; ++t) {
    EXPECT_EQ(PieceValueTable[MiddleGame][t], mg[t]);
    EXPECT_EQ(PieceValueTable[MiddleGame][t + 8], mg[t]);
    EXPECT_EQ(PieceValueTable[EndGame][t], eg[t]);
    EXPECT_EQ(PieceValueTable[EndGame][t + 8], eg[t]);
  }
  for (Piece pc : {0, 7, 8, 15})
    EXPECT_EQ(PieceValueTable[MiddleGame][pc] | PieceValueTable[EndGame][pc], 0);
}

// A value set through its option reaches both colours' entries of the value
// table and nothing else, while the piece-square sums keep the material they
// were built with.
TEST_F(EvalTest, ChangedValueReachesTheTableButNotThePieceSquareSums) {
  init_options();
  ASSERT_TRUE(set_option(OptionName::KnightValueMg, "800"));
  EXPECT_EQ(KnightValueMg, 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][WhiteKnight], 800);
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackKnight], 800);
  EXPECT_EQ(PieceValueTable[EndGame][BlackKnight], 865);
  EXPECT_EQ(PieceValueTable[MiddleGame][WhiteBishop], 830);
  EXPECT_EQ(score_mg(PieceSquareTable[WhiteKnight][SqA1]), 613);
  // A fresh registry sets the defaults again through the same handler.
  init_options();
  EXPECT_EQ(KnightValueMg, 782);
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackKnight], 782);
}

}  // namespace

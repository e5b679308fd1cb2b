/*
 * Checks the piece-square and material tables against fixed numbers. The piece values are global
 * and can be replaced at run time, so the test that changes them puts the defaults back.
 */
#include "board/piece_values.h"

#include <gtest/gtest.h>

#include "../startup_tables.h"

namespace {

class PieceValuesTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, before its first test.
  static void SetUpTestSuite() { init_test_tables(); }
};

struct PsqCase {
  Piece piece;
  Square square;
  int mg, eg;
};

TEST_F(PieceValuesTest, PieceSquareEntriesHoldMaterialPlusBonus) {
  // Black entries are the negated white ones on the square mirrored by rank. Kings have no
  // material, so 325 and 41 are bonus alone. For the e2 pawn, 149 is 128 plus 21.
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

TEST_F(PieceValuesTest, PieceValueTableMirrorsColoursAndLeavesKingsAtZero) {
  // The list runs in pairs, middle game then end game, from pawn to queen, so the rook holds 7 and
  // 8. The checks up to the reset are EXPECTs, which do not leave the test, so the defaults come
  // back even after a failure.
  set_piece_values({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  EXPECT_EQ(PieceValueTable[MiddleGame][BlackRook], 7);
  EXPECT_EQ(PieceValueTable[EndGame][WhiteQueen], 10);
  EXPECT_EQ(PawnValueEg, 2);
  set_default_piece_values();
  const int mg[] = {0, 128, 782, 830, 1289, 2529, 0};
  const int eg[] = {0, 213, 865, 918, 1378, 2687, 0};
  for (PieceType t = Pawn; t <= King; ++t) {
    EXPECT_EQ(PieceValueTable[MiddleGame][t], mg[t]);
    // Adding 8 to a white piece gives the black one. The codes 0, 7, 8 and 15 tested below stand
    // for no piece.
    EXPECT_EQ(PieceValueTable[MiddleGame][t + 8], mg[t]);
    EXPECT_EQ(PieceValueTable[EndGame][t], eg[t]);
    EXPECT_EQ(PieceValueTable[EndGame][t + 8], eg[t]);
  }
  for (Piece pc : {0, 7, 8, 15})
    EXPECT_EQ(PieceValueTable[MiddleGame][pc] | PieceValueTable[EndGame][pc], 0);
}

}  // namespace

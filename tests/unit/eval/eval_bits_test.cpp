#include "eval/eval_bits.h"

#include "eval_test_setup.h"

namespace {

// The bishop term asks for the pawn-blocked attacks only on the long
// diagonals; a bishop anywhere else must never reach two centre squares,
// or the shortcut would change the evaluation. Blockers only shrink the
// attacks, so the empty board bounds every position.
TEST_F(EvalTest, OnlyLongDiagonalBishopsReachTwoCentreSquares) {
  for (Square s = 0; s < 64; ++s) {
    const bool two = more_than_one(bishop_attacks(s, 0) & CentreSquares);
    if (!(LongDiagonals & SquareMask[s])) {
      EXPECT_FALSE(two) << "square " << s;
    }
  }
  EXPECT_EQ(popcount(LongDiagonals), 16);
  EXPECT_TRUE(LongDiagonals & SquareMask[SqA1]);
  EXPECT_TRUE(LongDiagonals & SquareMask[SqH1]);
}

}  // namespace

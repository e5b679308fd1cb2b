// The index-encoding tables: their sizes are fixed by the file format.
#include "syzygy/tb_encoding.h"

#include <algorithm>

#include "tb_helpers.h"

namespace {

TEST(TBEncoding, TablesHaveTheFormatsSizes) {
  init_tb_encoding();
  EXPECT_EQ(BelowDiagonalIndex[SqB1], 0);
  EXPECT_EQ(BelowDiagonalIndex[SqH7], 27);
  EXPECT_EQ(TriangleIndex[SqB1], 0);
  EXPECT_EQ(TriangleIndex[SqD3], 5);
  EXPECT_EQ(TriangleIndex[SqA1], 6);
  EXPECT_EQ(TriangleIndex[SqD4], 9);

  // 462 king pairs, each number used once.
  std::vector<int> seen(462, 0);
  int pairs = 0;
  for (Square s1 = SqA1; s1 <= SqD4; ++s1) {
    if (file_of(s1) > 3 || off_diagonal(s1) > 0) continue;
    for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
      int df = std::abs(file_of(s1) - file_of(s2)), dr = std::abs(rank_of(s1) - rank_of(s2));
      if (std::max(df, dr) <= 1 || (off_diagonal(s1) == 0 && off_diagonal(s2) > 0)) continue;
      int n = KingPairIndex[TriangleIndex[s1]][s2];
      ASSERT_GE(n, 0);
      ASSERT_LT(n, 462);
      ++seen[n];
      ++pairs;
    }
  }
  EXPECT_EQ(pairs, 462);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 462);

  EXPECT_EQ(ChooseTable[0][0], 1u);
  EXPECT_EQ(ChooseTable[2][62], 1891u);
  EXPECT_EQ(ChooseTable[5][63], 7028847u);
  EXPECT_EQ(ChooseTable[3][2], 0u);

  EXPECT_EQ(PawnSquareIndex[SqA2], 47);
  EXPECT_EQ(PawnSquareIndex[SqH2], 46);
  EXPECT_EQ(PawnSquareIndex[SqA3], 45);
  EXPECT_EQ(PawnSquareIndex[SqE7], 0);
  for (int f = 0; f < 4; ++f) EXPECT_EQ(LeadingPawnSpan[1][f], 6u);
  // Two leading pawns on file a: the second may stand on any square the
  // first one's number allows.
  EXPECT_EQ(LeadingPawnSpan[2][0], 47u + 45 + 43 + 41 + 39 + 37);
  EXPECT_EQ(LeadingPawnBase[2][SqA3], 47u);
}

}  // namespace

#include <filesystem>

#include "../board_text.h"
#include "../test_data.h"
#include "eval_test_setup.h"
#include "syzygy/tbprobe.h"

namespace {

struct KpkCase {
  Square strong_king, pawn, weak_king;
  Color stm;  // White: the pawn's side moves
  bool win;
  const char* why;
};

TEST_F(EvalTest, KpkBitbaseKnowsTheClassicalCases) {
  const KpkCase cases[] = {
      {SqD6, SqD5, SqD8, White, true, "king on the sixth in front of its pawn"},
      {SqD6, SqD5, SqD8, Black, true, "same, opposition"},
      {SqB6, SqA7, SqA8, Black, false, "stalemate in the corner"},
      {SqH1, SqA2, SqA8, White, false, "rook pawn, defender in the corner"},
      {SqA1, SqD7, SqH1, White, true, "pawn promotes unopposed"},
      {SqA1, SqD7, SqH1, Black, true, "defender too far away"},
      {SqH1, SqD4, SqE5, Black, false, "defender takes the pawn"},
      {SqD3, SqD4, SqD5, White, false, "defender in front, attacker behind"},
      {SqA1, SqA4, SqA8, Black, false, "rook pawn, defender already in the corner"},
      {SqH1, SqA4, SqE5, White, false, "defender inside the pawn's square"},
      {SqH1, SqA4, SqF5, White, true, "defender outside the pawn's square"},
  };
  for (const KpkCase& c : cases)
    EXPECT_EQ(kpk_is_win(c.strong_king, c.pawn, c.weak_king, c.stm), c.win) << c.why;
}

TEST_F(EvalTest, KpkQueryRejectsSquaresOutsideTheFrame) {
  EXPECT_FALSE(kpk_is_win(SqD6, SqE5, SqD8, White));  // pawn on file e
  EXPECT_FALSE(kpk_is_win(SqD6, SqD8, SqA1, White));  // pawn on the last rank
  EXPECT_FALSE(kpk_is_win(SqD6, SqD1, SqA1, White));
  EXPECT_FALSE(kpk_is_win(NoSquare, SqD5, SqD8, White));
  EXPECT_FALSE(kpk_is_win(SqD6, SqD5, SqD8, 2));
}

std::string kpk_fen(Square wk, Square wp, Square bk, Color stm) {
  char board[64] = {};
  board[wk] = 'K', board[wp] = 'P', board[bk] = 'k';
  return board_fen(board, stm);
}

// Every legal king-and-pawn position (pawn on files a-d) against the KPvK
// table: the bitbase must say win exactly where the table gives a win,
// cursed wins included since the bitbase knows no fifty-move rule.
TEST_F(EvalTest, KpkBitbaseAgreesWithTheSyzygyTable) {
  ASSERT_TEST_DATA("syzygy/KPvK.rtbw");
  tb_init(test_data_path("syzygy"));

  // A probe that fails fails the test (the loop asserts every probe).
  OwnedEvalState eval;
  int compared = 0, mismatches = 0, wins = 0;
  for (Square wp = SqA2; wp <= SqH7; ++wp) {
    if (file_of(wp) > 3) continue;
    for (Square wk = SqA1; wk <= SqH8; ++wk)
      for (Square bk = SqA1; bk <= SqH8; ++bk)
        for (Color stm : {White, Black}) {
          if (wk == wp || bk == wp || wk == bk || distance(wk, bk) <= 1) continue;
          // With white to move the black king must not stand in check.
          if (stm == White && (PawnCaptureSets[White][wp] & SquareMask[bk])) continue;
          PositionState st{};
          Position pos;
          ASSERT_TRUE(pos.set_from_fen(kpk_fen(wk, wp, bk, stm), false, &st, &eval.hooks));
          ProbeState ps;
          const int wdl = tb_query_wdl(pos, &ps);
          ASSERT_NE(ps, ProbeFailed) << pos.fen();
          const bool table_win = stm == White ? wdl >= 1 : wdl <= -1;
          ++compared;
          wins += table_win;
          if (table_win != kpk_is_win(wk, wp, bk, stm) && ++mismatches <= 10)
            ADD_FAILURE() << pos.fen() << " table wdl " << wdl;
        }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 150000);
  // Both outcomes are common, so agreement is not a degenerate table.
  EXPECT_GT(wins, compared / 4);
  EXPECT_GT(compared - wins, compared / 10);
  tb_init("");
}

}  // namespace

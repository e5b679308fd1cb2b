/*
 * Checks the text forms of squares, moves and scores, and the way back from text to move. Reading
 * a move needs a position, since the text alone does not tell castling or en passant from a normal
 * move, and the position also decides whether castling is written the Chess960 way.
 */
#include "board/notation.h"

#include <gtest/gtest.h>

#include "board_helpers.h"

namespace {

TEST(Notation, Squares) {
  EXPECT_EQ(square_to_text(SqA1), "a1");
  EXPECT_EQ(square_to_text(SqH8), "h8");
  EXPECT_EQ(square_to_text(SqE4), "e4");
}

TEST(Notation, MoveTexts) {
  struct Case {
    Move move;
    bool chess960;
    const char* text;
  } cases[] = {
      {NoMove, false, "(none)"},
      {NullMove, false, "0000"},
      {encode_move(SqE2, SqE4), false, "e2e4"},
      {encode_promotion(SqE7, SqE8, Queen), false, "e7e8q"},
      {encode_promotion(SqB2, SqA1, Knight), false, "b2a1n"},
      {encode_special(SqE1, SqH1, CastlingMove), false, "e1g1"},
      {encode_special(SqE1, SqA1, CastlingMove), false, "e1c1"},
      {encode_special(SqE8, SqH8, CastlingMove), false, "e8g8"},
      {encode_special(SqE1, SqH1, CastlingMove), true, "e1h1"},
      {encode_special(SqB1, SqA1, CastlingMove), true, "b1a1"},
      {encode_special(SqD5, SqE6, EnPassantMove), false, "d5e6"},
  };
  for (const Case& c : cases) EXPECT_EQ(move_to_text(c.move, c.chess960), c.text);
}

TEST(Notation, MovesFromText) {
  init_test_tables();
  Game g("1k6/4P3/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(move_from_text(g.pos, "e7e8q"), encode_promotion(SqE7, SqE8, Queen));
  // Just the promotion letter may be a capital; E1G1 below is refused. The rest must match a legal
  // move's text in full, so a missing promotion piece, an empty text or a trailing blank gives
  // NoMove.
  EXPECT_EQ(move_from_text(g.pos, "e7e8Q"), encode_promotion(SqE7, SqE8, Queen));
  EXPECT_EQ(move_from_text(g.pos, "e1g1"), encode_special(SqE1, SqH1, CastlingMove));
  EXPECT_EQ(move_from_text(g.pos, "e1h1"), NoMove);
  EXPECT_EQ(move_from_text(g.pos, "E1G1"), NoMove);
  EXPECT_EQ(move_from_text(g.pos, "e7e8"), NoMove);
  EXPECT_EQ(move_from_text(g.pos, ""), NoMove);
  EXPECT_EQ(move_from_text(g.pos, "e1e2 "), NoMove);
  Game g960("1k6/4P3/8/8/8/8/8/R3K2R w HA - 0 1", true);
  EXPECT_EQ(move_from_text(g960.pos, "e1h1"), encode_special(SqE1, SqH1, CastlingMove));
  EXPECT_EQ(move_from_text(g960.pos, "e1g1"), NoMove);
}

TEST(Notation, Scores) {
  init_test_tables();
  // Centipawns are scaled by this value, which is a variable that other tests can change, so it is
  // pinned first.
  ASSERT_EQ(PawnValueEg, 213);
  struct Case {
    Value v;
    const char* text;
  } cases[] = {{213, "cp 100"},       {100, "cp 46"},         {-100, "cp -46"},
               {0, "cp 0"},           {31799, "cp 14929"},    {-31799, "cp -14929"},
               {32000 - 1, "mate 1"}, {32000 - 3, "mate 2"},  {-32000 + 2, "mate -1"},
               {-32000, "mate 0"},    {-32000 + 1, "mate 0"}, {-32000 + 4, "mate -2"}};
  for (const Case& c : cases) EXPECT_EQ(score_to_text(c.v), c.text) << c.v;
}

}  // namespace

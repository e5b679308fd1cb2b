#include <gtest/gtest.h>

#include "board/notation.h"
#include "board_helpers.h"

namespace {

class DrawTest : public ::testing::Test {
 protected:
  void SetUp() override { init_test_tables(); }
  static void play(Game& g, std::initializer_list<const char*> moves) {
    for (const char* text : moves) {
      Move m = move_from_text(g.pos, text);
      ASSERT_NE(m, NoMove) << text;
      g.play(m);
    }
  }
};

TEST_F(DrawTest, FiftyMoveRule) {
  struct Case {
    const char* fen;
    bool draw;
  } cases[] = {
      {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", false},  // checkmated: no draw
      {"R5k1/6pp/8/8/8/8/8/6K1 b - - 100 80", true},    // in check with a reply
      {"6k1/6pp/8/8/8/8/8/R5K1 b - - 100 80", true},
      {"6k1/6pp/8/8/8/8/8/R5K1 b - - 99 80", false},
  };
  for (const Case& c : cases) {
    Game g(c.fen);
    ASSERT_TRUE(g.ok) << c.fen;
    EXPECT_EQ(g.pos.is_draw(0), c.draw) << c.fen;
  }
}

TEST_F(DrawTest, RepetitionInsideAndBeforeTheRoot) {
  Game g;
  play(g, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_TRUE(g.pos.is_draw(5));   // the earlier occurrence is inside the search
  EXPECT_FALSE(g.pos.is_draw(4));  // at or before the root: needs a third
  EXPECT_FALSE(g.pos.is_draw(0));
  EXPECT_TRUE(g.pos.has_any_repetition());
  play(g, {"g1f3", "g8f6", "f3g1", "f6g8"});
  EXPECT_TRUE(g.pos.is_draw(0));
}

TEST_F(DrawTest, NoRepetitionAcrossAPawnMoveOrNullMove) {
  Game g;
  play(g, {"g1f3", "g8f6"});
  EXPECT_FALSE(g.pos.has_any_repetition());
  play(g, {"f3g1", "f6g8", "e2e4", "e7e5", "g1f3", "g8f6", "f3g1"});
  EXPECT_FALSE(g.pos.has_any_repetition());  // the first cycle lies behind e2e4
  EXPECT_FALSE(g.pos.is_draw(20));
  // Two null moves recreate the position of four plies before, but a null
  // move ends every repetition.
  Game n;
  play(n, {"g1f3", "g8f6", "f3g1"});
  n.null_move();
  play(n, {"g1f3"});
  n.null_move();
  play(n, {"f3g1"});
  EXPECT_EQ(n.pos.key(), n.states[3].key);
  EXPECT_FALSE(n.pos.is_draw(20));
  EXPECT_FALSE(n.pos.has_upcoming_repetition(20));
}

TEST_F(DrawTest, UpcomingRepetition) {
  Game g;
  play(g, {"g1f3", "g8f6", "f3g1"});
  EXPECT_TRUE(g.pos.has_upcoming_repetition(4));   // f6g8 returns to a position in the tree
  EXPECT_FALSE(g.pos.has_upcoming_repetition(3));  // the start is at the root: needs one more
  play(g, {"f6g8", "g1f3", "g8f6", "f3g1"});
  EXPECT_TRUE(g.pos.has_upcoming_repetition(0));

  // A king step back repeats the position after the rook move.
  Game r("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  play(r, {"a1a3", "e8d8", "e1d1", "d8e8"});
  EXPECT_TRUE(r.pos.has_upcoming_repetition(10));
  Game too_short;
  play(too_short, {"g1f3", "g8f6"});
  EXPECT_FALSE(too_short.pos.has_upcoming_repetition(10));
}

}  // namespace

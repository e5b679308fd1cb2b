/*
 * Tests the move generators, first on small positions with known answers, then over a pool of
 * positions against slow references. The generators yield pseudo-legal moves, some of which leave
 * the king attacked; legal_moves gives the list with those removed. reference_legal decides
 * legality by making the move and taking it back, and the pool tests use it to judge the fast
 * code. Where order is part of the contract lists are compared as they are, otherwise after
 * sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/notation.h"
#include "board_helpers.h"

namespace {

std::vector<std::string> texts(const std::vector<Move>& moves, bool chess960 = false) {
  std::vector<std::string> out;
  for (Move m : moves) out.push_back(move_to_text(m, chess960));
  return out;
}

// Takes its argument by value, so the caller's list keeps its generation order.
std::vector<Move> sorted(std::vector<Move> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Sorting first brings equal moves together; adjacent_find looks at neighbours and nothing else.
bool has_duplicates(const std::vector<Move>& v) {
  std::vector<Move> s = sorted(v);
  return std::adjacent_find(s.begin(), s.end()) != s.end();
}

// Legality decided the slow way: make the move and look at the king; castling
// also needs the squares the king crosses to be safe.
bool reference_legal(Position& pos, Move m) {
  // Read before the move is made, because making it passes the turn to the other side.
  Color us = pos.side_to_move();
  if (move_kind(m) == CastlingMove) {
    if (pos.checkers()) return false;
    Square from = from_square(m);
    // A castling move holds the rook's square as its target, so the king's real target is worked
    // out from the direction: e1h1 gives g1, e1a1 gives c1.
    Square kto = relative_square(us, to_square(m) > from ? SqG1 : SqC1);
    // Walks from the target back to the king, leaving out its own square, which the check test
    // above covers. For e1h1 it looks at g1 and f1. In Chess960 the king may already stand on its
    // target, and then the loop does nothing.
    for (Square s = kto; s != from; s += kto > from ? -1 : 1)
      if (pos.attackers_of(s) & pos.pieces_of(us ^ 1)) return false;
  }
  // After castling, this also catches a line to the king that opens when the rook leaves its
  // square. The move is taken back before returning, so the caller's position is unchanged.
  PositionState st;
  pos.make_move(m, st, true);
  bool legal = !(pos.attackers_of(pos.king_square(us)) & pos.pieces_of(us ^ 1));
  pos.unmake_move(m);
  return legal;
}

class MovegenTest : public ::testing::Test {
 protected:
  // GoogleTest calls this before each test of the fixture, so the tables are ready before a Game
  // is built, and setting them up again must do no harm.
  void SetUp() override { init_test_tables(); }
};

TEST_F(MovegenTest, StartPositionOrder) {
  Game g;
  // The order itself is tested, not just the set: single pawn pushes, double pushes, then knights.
  // The selector breaks ties between quiet moves by this order, so a change here changes move
  // ordering too.
  std::vector<std::string> expected = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                                       "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4",
                                       "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
  EXPECT_EQ(texts(legal_moves(g.pos)), expected);
}

TEST_F(MovegenTest, PromotionOrderByKind) {
  Game g("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  // Promotions are split by piece, not by whether they capture. A queen promotion counts as a
  // capture even on the empty a8, and the lesser pieces count as quiets even when they take on b8.
  EXPECT_EQ(texts(generated(GenKind::Captures, g.pos)),
            (std::vector<std::string>{"a7b8q", "a7a8q"}));
  EXPECT_EQ(texts(generated(GenKind::Quiets, g.pos)),
            (std::vector<std::string>{"a7b8r", "a7b8b", "a7b8n", "a7a8r", "a7a8b", "a7a8n", "e1d1",
                                      "e1f1", "e1d2", "e1e2", "e1f2"}));
  // Here the split is gone, so the four pieces follow each other for one target square before the
  // next begins.
  std::vector<std::string> all = texts(generated(GenKind::NonEvasions, g.pos));
  std::vector<std::string> head(all.begin(), all.begin() + 8);
  EXPECT_EQ(head, (std::vector<std::string>{"a7b8q", "a7b8r", "a7b8b", "a7b8n", "a7a8q", "a7a8r",
                                            "a7a8b", "a7a8n"}));
}

TEST_F(MovegenTest, DoubleCheckLeavesOnlyKingMoves) {
  // The knight on d3 and the rook on h1 both give check. No single capture or block answers two
  // checks, so moves of the a1 rook must not be generated.
  Game dbl("4k3/8/8/8/8/3n4/8/R3K2r w - - 0 1");
  ASSERT_TRUE(dbl.ok);
  ASSERT_TRUE(more_than_one(dbl.pos.checkers()));
  for (Move m : generated(GenKind::Evasions, dbl.pos))
    EXPECT_EQ(from_square(m), SqE1) << move_to_text(m, false);
}

TEST_F(MovegenTest, EnPassantEvasionOnlyAgainstTheCheckingPawn) {
  // The pawn that has just gone to d4 checks the king on c5, so taking it en passant removes the
  // checker.
  Game pawn_check("8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1");
  ASSERT_TRUE(pawn_check.ok);
  ASSERT_TRUE(pawn_check.pos.checkers());
  std::vector<std::string> ev = texts(generated(GenKind::Evasions, pawn_check.pos));
  EXPECT_NE(std::find(ev.begin(), ev.end(), "e4d3"), ev.end());

  // Now the rook on a1 gives the check along the a-file, and taking on d3 would not stop it. The
  // en passant square is asserted first, so that the move's absence cannot come from a missing
  // right.
  Game other_check("8/8/8/8/k2Pp3/8/8/R3K3 b - d3 0 1");
  ASSERT_TRUE(other_check.ok);
  ASSERT_EQ(other_check.pos.en_passant_square(), SqD3);
  ev = texts(generated(GenKind::Evasions, other_check.pos));
  EXPECT_EQ(std::find(ev.begin(), ev.end(), "e4d3"), ev.end());
}

TEST_F(MovegenTest, CastlingThroughAttackIsGeneratedThenRefused) {
  // The rook on f8 covers f1, which the king crosses on the way to g1. Quiets must still hold both
  // castlings, and the legality step must strike out the short one alone.
  Game attacked("4kr2/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  std::vector<std::string> quiet = texts(generated(GenKind::Quiets, attacked.pos));
  EXPECT_NE(std::find(quiet.begin(), quiet.end(), "e1g1"), quiet.end());
  EXPECT_NE(std::find(quiet.begin(), quiet.end(), "e1c1"), quiet.end());
  std::vector<std::string> legal = texts(legal_moves(attacked.pos));
  EXPECT_EQ(std::find(legal.begin(), legal.end(), "e1g1"), legal.end());
  EXPECT_NE(std::find(legal.begin(), legal.end(), "e1c1"), legal.end());
  Game in_check("4k3/8/8/8/8/8/8/R3K2r w Q - 0 1");
  for (Move m : legal_moves(in_check.pos)) EXPECT_NE(move_kind(m), CastlingMove);
}

TEST_F(MovegenTest, QuietCheckCases) {
  // Knight promotion on b8 checks the king on d7; on a8 it would not.
  Game promo("8/P2k4/8/8/8/8/8/4K3 w - - 0 1");
  // A knight on a8 reaches b6 and c7, so it checks a king on b6 but not one on d7.
  Game promo_check("8/P7/1k6/8/8/8/8/4K3 w - - 0 1");
  EXPECT_TRUE(generated(GenKind::QuietChecks, promo.pos).empty());
  EXPECT_EQ(texts(generated(GenKind::QuietChecks, promo_check.pos)),
            (std::vector<std::string>{"a7a8n"}));
  // A rook between its queen and the enemy king is a discovered-check piece
  // and its moves appear once.
  Game dc("7k/8/8/8/3R4/8/1Q6/4K3 w - - 0 1");
  // Moves to d8 check twice over, by the rook itself and by opening the queen's diagonal to h8, so
  // two parts of a generator could both add them. Moves to a4 check just through the opened
  // diagonal.
  std::vector<Move> checks = generated(GenKind::QuietChecks, dc.pos);
  EXPECT_FALSE(has_duplicates(checks));
  std::vector<std::string> t = texts(checks);
  EXPECT_NE(std::find(t.begin(), t.end(), "d4d8"), t.end());
  EXPECT_NE(std::find(t.begin(), t.end(), "d4a4"), t.end());
}

// The remaining tests compare the generators with slow references over many
// positions.
TEST_F(MovegenTest, LegalMatchesReference) {
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    std::vector<Move> expected;
    // NonEvasions is used even when the side to move is in check, so the reference does not depend
    // on the evasion generator.
    for (Move m : generated(GenKind::NonEvasions, g.pos))
      if (reference_legal(g.pos, m)) expected.push_back(m);
    std::vector<Move> legal = legal_moves(g.pos);
    ASSERT_FALSE(has_duplicates(legal)) << e.fen;
    ASSERT_EQ(sorted(legal), sorted(expected)) << e.fen;
  }
}

TEST_F(MovegenTest, CapturesAndQuietsMakeNonEvasions) {
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    // When in check, legal_moves is compared elsewhere with the references; this split is tested
    // for positions without check.
    if (g.pos.checkers()) continue;
    std::vector<Move> both = generated(GenKind::Captures, g.pos);
    for (Move m : generated(GenKind::Quiets, g.pos)) both.push_back(m);
    std::vector<Move> all = generated(GenKind::NonEvasions, g.pos);
    ASSERT_FALSE(has_duplicates(all)) << e.fen;
    ASSERT_EQ(sorted(both), sorted(all)) << e.fen;
    for (Move m : generated(GenKind::Captures, g.pos))
      ASSERT_TRUE(g.pos.is_capture(m) || promotion_type(m) == Queen) << e.fen;
  }
}

TEST_F(MovegenTest, QuietChecksMatchReference) {
  int with_checks = 0;
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    if (g.pos.checkers()) continue;
    Square ksq = g.pos.king_square(g.pos.side_to_move() ^ 1);
    std::vector<Move> expected;
    for (Move m : generated(GenKind::NonEvasions, g.pos)) {
      // The king's discovered checks skip every square on a line through the
      // enemy king (most of them are illegal anyway).
      bool king_on_line = from_square(m) == g.pos.king_square(g.pos.side_to_move()) &&
                          (PieceAttacks[Queen][ksq] & SquareMask[to_square(m)]);
      // Castling and en passant are left out by asking for a normal move, and a knight promotion
      // counts just when the new knight itself attacks the king.
      bool quiet_check = move_kind(m) == NormalMove && !g.pos.is_capture(m) &&
                         g.pos.move_gives_check(m) && !king_on_line;
      bool knight_check = move_kind(m) == PromotionMove && promotion_type(m) == Knight &&
                          (PieceAttacks[Knight][to_square(m)] & SquareMask[ksq]);
      if (quiet_check || knight_check) expected.push_back(m);
    }
    std::vector<Move> checks = generated(GenKind::QuietChecks, g.pos);
    ASSERT_FALSE(has_duplicates(checks)) << e.fen;
    ASSERT_EQ(sorted(checks), sorted(expected)) << e.fen;
    with_checks += !checks.empty();
  }
  // Two empty lists would match as well, so this makes sure that enough positions really had a
  // quiet check to compare.
  EXPECT_GT(with_checks, 1000);
}

TEST_F(MovegenTest, EvasionsHoldEveryLegalReply) {
  int in_check = 0;
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    if (!g.pos.checkers()) continue;
    ++in_check;
    std::vector<Move> evasions = generated(GenKind::Evasions, g.pos);
    std::vector<Move> pseudo = generated(GenKind::NonEvasions, g.pos);
    ASSERT_FALSE(has_duplicates(evasions)) << e.fen;
    // Evasions must lie between two sets: each legal reply is in it, and nothing in it is missing
    // from the pseudo-legal moves. Some may still be illegal, so equality with either set is not
    // asked for.
    for (Move m : pseudo) {
      if (!reference_legal(g.pos, m)) continue;
      ASSERT_NE(std::find(evasions.begin(), evasions.end(), m), evasions.end())
          << e.fen << " " << move_to_text(m, e.chess960);
    }
    for (Move m : evasions)
      ASSERT_NE(std::find(pseudo.begin(), pseudo.end(), m), pseudo.end()) << e.fen;
  }
  EXPECT_GT(in_check, 100);  // the pool must hold enough checks to mean something
}

TEST_F(MovegenTest, PseudoLegalAgreesWithTheLegalList) {
  TestRandom rng{31337};
  const auto& pool = position_pool();
  for (size_t n = 0; n < pool.size(); n += 25) {
    Game g(pool[n].fen, pool[n].chess960);
    MoveBuffer legal(g.pos);
    // Below 0x4000 all 16384 values are tried, far more than the 64 * 64 = 4096 pairs of squares,
    // so encodings with stray bits must be refused too. Here pseudo-legal and legal together must
    // match the list.
    for (Move m = 0; m < 0x4000; ++m)
      ASSERT_EQ(g.pos.is_pseudo_legal(m) && g.pos.is_legal(m), legal.contains(m))
          << pool[n].fen << " " << move_to_text(m, true);
    for (int i = 0; i < 50; ++i) {
      // Covers 0x4000 to 0xFFFF by sampling. For these special moves is_pseudo_legal must agree
      // with the legal list by itself, with no is_legal call to help it.
      Move m = 0x4000 + rng.below(0xC000);
      ASSERT_EQ(g.pos.is_pseudo_legal(m), legal.contains(m));
    }
    for (const ScoredMove& m : legal) ASSERT_TRUE(g.pos.is_pseudo_legal(m.move));
  }
  Game g;
  // Values outside 16 bits must be refused and not cut down to a move that happens to be good:
  // without the extra bit this one is e2e4.
  EXPECT_FALSE(g.pos.is_pseudo_legal(encode_move(SqE2, SqE4) | 0x10000));
  EXPECT_FALSE(g.pos.is_pseudo_legal(-1));
}

}  // namespace

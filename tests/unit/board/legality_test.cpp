/*
 * Checks how a position judges moves: legality, checks given, captures and static exchange against
 * a threshold. Each test sets up Games from FEN strings and asks about single moves, mostly
 * comparing the answer with one written beside the position. Exchange is also tested without
 * written answers: plain_exchange_at_least recomputes it over position_pool, and a sweep of
 * thresholds checks how the answers change.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "board/notation.h"
#include "board_helpers.h"

namespace {

class LegalityTest : public ::testing::Test {
 protected:
  // Each Game constructor calls init_test_tables as well, so it has to tolerate repeated calls.
  void SetUp() override { init_test_tables(); }
};

// The capture takes both d5 and e5 off the fifth rank, leaving nothing between the rook on h5 and
// the king on a5. Raw generation still lists the move; the later filters must drop it.
TEST_F(LegalityTest, EnPassantExposingTheKingAlongTheRank) {
  Game g("8/8/8/K2Pp2r/8/8/8/4k3 w - e6 0 1");
  ASSERT_EQ(g.pos.en_passant_square(), SqE6);
  Move ep = encode_special(SqD5, SqE6, EnPassantMove);
  std::vector<Move> pseudo = generated(GenKind::NonEvasions, g.pos);
  EXPECT_NE(std::find(pseudo.begin(), pseudo.end(), ep), pseudo.end());
  EXPECT_FALSE(g.pos.is_legal(ep));
  EXPECT_FALSE(g.pos.is_pseudo_legal(ep));  // special moves must be in the legal list
  EXPECT_FALSE(MoveBuffer(g.pos).contains(ep));
}

// The king on e8 itself hides f8 from the rook on a8, so f8 shows as attacked only when e8 is
// treated as empty.
TEST_F(LegalityTest, KingStepAlongTheCheckingLine) {
  Game g("R3k3/8/8/8/8/8/8/4K3 b - - 0 1");
  Move f8 = encode_move(SqE8, SqF8);
  EXPECT_FALSE(g.pos.is_pseudo_legal(f8));
  EXPECT_FALSE(MoveBuffer(g.pos).contains(f8));
  EXPECT_TRUE(g.pos.is_pseudo_legal(encode_move(SqE8, SqE7)));
}

TEST_F(LegalityTest, Chess960CastlingEdgeCases) {
  // King already on g1: nothing is walked, only the hidden-rook test applies.
  Game clear("4k3/8/8/8/8/8/8/6KR w H - 0 1", true);
  // Castling is encoded as the king moving to its own rook's square. Here the king ends where it
  // began and the rook lands on f1.
  Move castle = encode_special(SqG1, SqH1, CastlingMove);
  EXPECT_TRUE(clear.pos.is_legal(castle));
  clear.play(castle);
  EXPECT_EQ(clear.pos.fen(), "4k3/8/8/8/8/8/8/5RK1 b - - 1 1");
  // Rook b1 shields the king's target c1 from the queen on a1.
  Game hidden("4k3/8/8/8/8/8/8/qR1K4 w B - 0 1", true);
  EXPECT_FALSE(hidden.pos.is_legal(encode_special(SqD1, SqB1, CastlingMove)));
}

// The question comes before the move is made, so the answer must foresee the board after it. In
// d5e6 both pawns leave the fifth rank and open it from h5 to a5; in a7a8n the new knight reaches
// b6 and c7, not c8.
TEST_F(LegalityTest, GivesCheckByKind) {
  struct Case {
    const char* fen;
    const char* move;
    bool check;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", false},
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", true},     // rook lands on f1
      {"8/8/8/k2Pp2R/8/8/8/4K3 w - e6 0 1", "d5e6", true},  // rank opens
      {"2k5/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", true},
      {"2k5/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", false},
      {"3k4/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8r", true},
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2c3", true},  // discovered
      {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", "e2g3", true},
      {"4k3/8/8/8/8/8/8/3N2K1 w - - 0 1", "d1f2", false},
      {"4k3/8/8/8/8/8/8/3N2K1 w - - 0 1", "d1c3", false},
      {"4k3/8/8/8/8/8/8/6KN w - - 0 1", "h1f2", false},
      {"4k3/8/8/8/4N3/8/8/6K1 w - - 0 1", "e4d6", true},
      {"4k3/8/8/8/4N3/8/8/6K1 w - - 0 1", "e4f6", true},
      {"4k3/8/8/8/4N3/8/8/6K1 w - - 0 1", "e4c5", false},
  };
  for (const Case& c : cases) {
    Game g(c.fen);
    ASSERT_TRUE(g.ok) << c.fen;
    Move m = move_from_text(g.pos, c.move);
    ASSERT_NE(m, NoMove) << c.fen << " " << c.move;
    EXPECT_EQ(g.pos.move_gives_check(m), c.check) << c.fen << " " << c.move;
  }
}

// The threshold is inclusive: taking the undefended pawn on d5 holds at 128 and fails at 129. A
// negative threshold allows a loss, so d2f3 passes at -782 although the e4 pawn takes the knight.
TEST_F(LegalityTest, StaticExchange) {
  struct Case {
    const char* fen;
    const char* move;
    Value threshold;
    bool result;
  } cases[] = {
      {"4k3/4p3/3q4/2P5/8/8/8/4K3 w - - 0 1", "c5d6", 0, true},    // pawn takes defended queen
      {"4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2d5", 0, false},   // queen takes defended pawn
      {"8/8/4k3/4n3/8/8/1B6/4R2K w - - 0 1", "e1e5", 0, true},     // king may not recapture
      {"8/8/4k3/4n3/8/8/8/4R2K w - - 0 1", "e1e5", 0, false},      // king recaptures
      {"8/8/4k3/4n3/8/8/1B6/4R2K w - - 0 1", "e1e5", 783, false},  // above the victim's value
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 0, true},       // undefended pawn
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 128, true},
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 129, false},
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", 0, true},     // battery wins the pawn
      {"3rk3/3r4/8/3p4/8/8/3R4/3QK3 w - - 0 1", "d2d5", 0, false},  // rook lost for a pawn
      {"4k3/8/8/8/8/8/3r4/3RK3 w - - 0 1", "e1d2", 0, true},
      {"4k3/8/8/8/8/8/3N4/4K3 w - - 0 1", "d2f3", 0, true},  // quiet, no exchange
      {"4k3/8/4p3/8/8/8/3N4/4K3 w - - 0 1", "d2f3", 0, true},
      {"4k3/8/6p1/8/8/8/3N4/4K3 w - - 0 1", "d2f3", 0, true},
      {"4k3/8/8/8/4p3/8/3N4/4K3 w - - 0 1", "d2f3", 0, false},  // knight en prise
      {"4k3/8/8/8/4p3/8/3N4/4K3 w - - 0 1", "d2f3", -782, true},
  };
  for (const Case& c : cases) {
    Game g(c.fen);
    ASSERT_TRUE(g.ok) << c.fen << ": " << fen_error(c.fen, false);
    Move m = move_from_text(g.pos, c.move);
    ASSERT_NE(m, NoMove) << c.fen << " " << c.move;
    EXPECT_EQ(g.pos.see_at_least(m, c.threshold), c.result) << c.fen << " " << c.move;
  }
}

// The exchange in its plain form: every attacker found by full lookups at
// the start and after each capture. The board's version skips lookups that
// cannot find anything and must answer the same for every move and threshold.
bool plain_exchange_at_least(const Position& pos, Move m, Value threshold) {
  // Castling, promotion and en passant count as an even exchange, whatever they take.
  if (move_kind(m) != NormalMove) return threshold <= 0;
  Square from = from_square(m), to = to_square(m);
  // The gain above the threshold if nothing recaptures; below zero, no continuation can help.
  int balance = PieceValueTable[MiddleGame][pos.piece_on(to)] - threshold;
  if (balance < 0) return false;
  // Now suppose the moved piece is lost for nothing: a balance that is still not negative settles
  // the answer.
  balance -= PieceValueTable[MiddleGame][pos.piece_on(from)];
  if (balance >= 0) return true;

  Color us = color_of(pos.piece_on(from)), stm = us ^ 1;
  // The xor clears the target on a capture but sets it on a quiet move. Neither matters, because a
  // slider's reach from a square does not depend on that square's own bit.
  Bitboard occupied = pos.pieces() ^ SquareMask[from] ^ SquareMask[to];
  Bitboard attackers = pos.attackers_of(to, occupied) & occupied;
  while (true) {
    Bitboard mine = attackers & pos.pieces_of(stm);
    // This side's king blockers all stay out while even one pinning slider remains, and may all
    // join once none does.
    if (pos.pinning_sliders(stm ^ 1) & occupied) mine &= ~pos.king_blockers(stm);
    if (!mine) break;
    // The cheapest attacker captures first; the search ends because mine is not empty.
    PieceType t = Pawn;
    while (!(mine & pos.pieces(t))) ++t;
    if (t != King) {
      // The capturer leaves its square, so sliders lined up behind it join in; the last mask drops
      // pieces already used.
      occupied ^= SquareMask[lsb(mine & pos.pieces(t))];
      attackers |= bishop_attacks(to, occupied) & pos.pieces_by_types(Bishop, Queen);
      attackers |= rook_attacks(to, occupied) & pos.pieces_by_types(Rook, Queen);
      attackers &= occupied;
    }
    // Turns the balance to the capturing side and supposes its capturer is lost too. The -1 leaves
    // a balance of 0 with the side that reached it, so there is no tie. For d2f3 at threshold 0,
    // with a knight at 782 and a pawn at 128, -782 becomes 782 - 1 - 128 = 653 and Black is ahead.
    balance = -balance - 1 - PieceValueTable[MiddleGame][t];
    if (balance < 0) {
      stm ^= 1;
      continue;
    }
    // On leaving the loop stm names the losing side. The capturer has won, so the turn passes on,
    // unless a king took on a square that is still attacked: that capture is illegal and its own
    // side loses.
    if (t != King || !(attackers & pos.pieces_of(stm ^ 1))) stm ^= 1;
    break;
  }
  return us != stm;
}

TEST_F(LegalityTest, StaticExchangeAgreesWithThePlainLoop) {
  const Value thresholds[] = {-900, -400, -120, -1, 0, 1, 100, 300, 500};
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    ASSERT_TRUE(g.ok) << e.fen;
    // These moves are not filtered for legality, so both versions must also agree on illegal ones.
    for (Move m : generated(g.pos.checkers() ? GenKind::Evasions : GenKind::NonEvasions, g.pos))
      for (Value v : thresholds)
        ASSERT_EQ(g.pos.see_at_least(m, v), plain_exchange_at_least(g.pos, m, v))
            << e.fen << " " << move_to_text(m, e.chess960) << " " << v;
  }
}

// Even a7b8q, which takes a knight and promotes, rates as exactly zero.
TEST_F(LegalityTest, StaticExchangeOfSpecialMoves) {
  Game ep("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1");
  Game promo("1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1");
  Game castle("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  Move moves[] = {move_from_text(ep.pos, "d5e6"), move_from_text(promo.pos, "a7b8q"),
                  move_from_text(castle.pos, "e1g1")};
  const Position* positions[] = {&ep.pos, &promo.pos, &castle.pos};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(moves[i], NoMove);
    EXPECT_TRUE(positions[i]->see_at_least(moves[i], 0));
    EXPECT_TRUE(positions[i]->see_at_least(moves[i], -100));
    EXPECT_FALSE(positions[i]->see_at_least(moves[i], 1));
  }
}

// The quiescence search takes a move whose exchange gains material as one
// that does not lose it, without asking again: the exchange's answer must
// never get better as the threshold rises.
TEST_F(LegalityTest, StaticExchangeAnswersFallAsTheThresholdRises) {
  const char* const fens[] = {
      "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
      "2r2rk1/1bq1bppp/p2ppn2/1p6/3BPP2/2NB1Q2/PPP3PP/R4R1K w - - 0 16",
      "3r2k1/pp3pp1/2n1b2p/q2pP3/3N1P2/2PQ2P1/P5BP/1R4K1 b - - 0 22",
      "4rrk1/pb3ppp/1p2pn2/2q5/2P1N3/1P1Q1NP1/P4PKP/3RR3 w - - 0 20",
      "1k1r3r/pp2qpp1/2n1b2p/2Q1p3/4P3/2N1BP2/PPP3PP/2KR3R b - - 0 17",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
  };
  for (const char* fen : fens) {
    Game g(fen);
    ASSERT_TRUE(g.ok) << fen;
    for (Move m : legal_moves(g.pos)) {
      // Starting from true lets the first answer be either; only a change from false back to true
      // fails.
      bool previous = true;
      for (Value threshold = -1300; threshold <= 1300; ++threshold) {
        bool holds = g.pos.see_at_least(m, threshold);
        ASSERT_FALSE(holds && !previous)
            << fen << " " << move_to_text(m, false) << " " << threshold;
        previous = holds;
      }
    }
  }
}

// The en passant target is empty yet d5e6 is a capture, while castling is encoded onto the own
// rook's square and is not.
TEST_F(LegalityTest, CaptureClassification) {
  Game g("1n2k3/P7/8/3Pp3/8/8/8/4K2R w K e6 0 1");
  struct Case {
    const char* move;
    bool capture, capture_or_promotion;
  } cases[] = {{"a7b8q", true, true},  {"a7a8n", false, true}, {"d5e6", true, true},
               {"e1g1", false, false}, {"h1h8", false, false}, {"d5d6", false, false}};
  for (const Case& c : cases) {
    Move m = move_from_text(g.pos, c.move);
    ASSERT_NE(m, NoMove) << c.move;
    EXPECT_EQ(g.pos.is_capture(m), c.capture) << c.move;
    EXPECT_EQ(g.pos.is_capture_or_promotion(m), c.capture_or_promotion) << c.move;
  }
}

}  // namespace

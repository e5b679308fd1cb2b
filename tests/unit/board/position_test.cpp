/*
 * Checks that a position read from FEN text holds the right squares, rights, keys and counters,
 * and that it prints back as the same text. The tests typically build a Game, query its Position,
 * and compare the answer with constants, with a second Game or with a value put together from the
 * key tables. The fixture prepares the shared tables before each test body runs. Later tests turn
 * to input handling: texts that must be refused with a given reason, incomplete texts that get
 * defaults, and random text. The last one plays games and compares a copied position with one
 * parsed afresh from its FEN.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "board_helpers.h"
#include "uci/position_printout.h"

namespace {

class PositionTest : public ::testing::Test {
 protected:
  // Runs before each test body, so a test that reads the key tables or uses a bare Position does
  // not depend on an earlier test having run.
  void SetUp() override { init_test_tables(); }
};

TEST_F(PositionTest, StartPosition) {
  Game g;
  ASSERT_TRUE(g.ok);
  EXPECT_EQ(g.pos.plies_played(), 0);
  EXPECT_EQ(g.pos.castling_rights(), AllCastling);
  EXPECT_EQ(g.pos.castling_rook_origin(WhiteKingSide), SqH1);
  EXPECT_EQ(g.pos.castling_rook_origin(WhiteQueenSide), SqA1);
  EXPECT_EQ(g.pos.castling_rook_origin(BlackKingSide), SqH8);
  EXPECT_EQ(g.pos.castling_rook_origin(BlackQueenSide), SqA8);
  EXPECT_EQ(g.pos.fen(), StartFen);
  EXPECT_EQ(g.pos.count_of(White), 16);
  EXPECT_EQ(g.pos.total_count(), 32);
  // Three pairs and the single queen add up to 8331. There is no term for the eight pawns or the
  // king, so neither may count as piece material.
  EXPECT_EQ(g.pos.piece_material(White), 2 * 782 + 2 * 830 + 2 * 1289 + 2529);
  EXPECT_EQ(g.pos.square_score(), 0);  // symmetric tables cancel
  EXPECT_EQ(g.pos.checkers(), 0u);
}

// The count is 2 * (move number - 1), plus one when Black is to move: move 20 gives 38 for White
// and 39 for Black. Move number 0 and a missing number both count as move 1, so the result does
// not go negative.
TEST_F(PositionTest, PliesPlayedFromMoveNumber) {
  const std::string board = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR ";
  struct Case {
    std::string tail;
    int plies;
  } cases[] = {{"w KQkq - 0 1", 0}, {"b KQkq - 0 1", 1},   {"w KQkq - 0 0", 0},
               {"b KQkq - 0 0", 1}, {"w KQkq - 3 20", 38}, {"b KQkq - 3 20", 39},
               {"w KQkq -", 0},     {"b KQkq", 1}};
  for (const Case& c : cases) {
    Game g(board + c.tail);
    ASSERT_TRUE(g.ok) << c.tail;
    EXPECT_EQ(g.pos.plies_played(), c.plies) << c.tail;
  }
}

// The square behind a double push is kept only if an enemy pawn can capture there. After e2e4
// Black needs a pawn on d4 or f4; without one, e3 is dropped and the printed FEN shows "-", so the
// same board does not get two different texts.
TEST_F(PositionTest, EnPassantSquareNeedsACapturer) {
  Game lone("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(lone.pos.en_passant_square(), NoSquare);
  EXPECT_EQ(lone.pos.fen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
  Game taker("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  EXPECT_EQ(taker.pos.en_passant_square(), SqE3);
  EXPECT_EQ(taker.pos.fen(), "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  // A square on the wrong rank or an occupied one is dropped, not trusted.
  Game wrong_rank("4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1");
  // With White to move a capture square lies on rank 6, so e3 is dropped although a black pawn
  // stands on d4 beside e4.
  EXPECT_EQ(wrong_rank.pos.en_passant_square(), NoSquare);
  Game bad_text("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e9 0 1");
  EXPECT_EQ(bad_text.pos.en_passant_square(), NoSquare);
}

// The mode given to the position decides how rights are printed, not the letters they were read
// from: KQkq comes out as HAha in Chess960 mode, and HAha comes out as KQkq in standard mode.
TEST_F(PositionTest, Chess960CastlingLetters) {
  const std::string fen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  Game g960(fen, true);
  EXPECT_EQ(g960.pos.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
  Game files("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", false);
  EXPECT_EQ(files.pos.fen(), fen);
  // Rooks on a1 and h8 stand further out than the ones named by B and g, so the letter has to
  // select the rook by its file and the printed text has to keep that letter.
  Game inner("1r2k1rr/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1", true);
  ASSERT_TRUE(inner.ok);
  EXPECT_EQ(inner.pos.castling_rook_origin(WhiteKingSide), SqG1);
  EXPECT_EQ(inner.pos.castling_rook_origin(WhiteQueenSide), SqB1);
  EXPECT_EQ(inner.pos.fen(), "1r2k1rr/8/8/8/8/8/8/RR2K1R1 w GBgb - 0 1");
}

// Only pieces standing on the castling path count here. The two wings are judged separately: a
// knight on g1 blocks the king side and leaves the queen side open.
TEST_F(PositionTest, CastlingPaths) {
  Game standard;
  EXPECT_TRUE(standard.pos.castling_impeded(WhiteKingSide));
  Game open("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
  EXPECT_FALSE(open.pos.castling_impeded(WhiteKingSide));
  Game blocked("r3k2r/8/8/8/8/8/8/R3K1NR w KQkq - 0 1");
  EXPECT_TRUE(blocked.pos.castling_impeded(WhiteKingSide));
  EXPECT_FALSE(blocked.pos.castling_impeded(WhiteQueenSide));
  // King b1, rook a1: the path is c1 and d1 only.
  Game b1("k7/8/8/8/8/8/8/RK6 w A - 0 1", true);
  EXPECT_FALSE(b1.pos.castling_impeded(WhiteQueenSide));
  Game c1("k7/8/8/8/8/8/8/RKN5 w A - 0 1", true);
  EXPECT_TRUE(c1.pos.castling_impeded(WhiteQueenSide));
  // The king goes to c1 and the rook to d1, so a knight on e1 lies beyond both targets and does
  // not block.
  Game e1("k7/8/8/8/8/8/8/RK2N3 w A - 0 1", true);
  EXPECT_FALSE(e1.pos.castling_impeded(WhiteQueenSide));
}

// The material key depends on which pieces are present, the position key also on where they stand.
// Moving the rook from a1 to d4 changes only the latter; replacing it with a knight changes the
// material key.
TEST_F(PositionTest, MaterialKeyIgnoresPlacement) {
  Game a("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  Game b("4k3/8/8/8/3R4/8/8/4K3 w - - 0 1");
  Game c("4k3/8/8/8/3N4/8/8/4K3 w - - 0 1");
  EXPECT_EQ(a.pos.material_key(), b.pos.material_key());
  EXPECT_NE(a.pos.key(), b.pos.key());
  EXPECT_NE(a.pos.material_key(), c.pos.material_key());
  EXPECT_EQ(a.pos.pawn_key(), NoPawnsKey);
}

TEST_F(PositionTest, KeysFromTheirComponents) {
  Game g;
  // Rebuilds the key from nothing: the castling term XOR one term for each occupied square. White
  // is to move and there is no en passant square, so neither adds a term.
  Key expected = CastlingKeys[AllCastling];
  for (Square s = SqA1; s <= SqH8; ++s)
    if (g.pos.piece_on(s)) expected ^= PieceSquareKeys[g.pos.piece_on(s)][s];
  EXPECT_EQ(g.pos.key(), expected);
  EXPECT_EQ(CastlingKeys[0], 0u);
  // The index is a bit mask of rights, and each entry is the XOR of its single-bit entries: 5 is 1
  // | 4 and 15 is 1 | 2 | 4 | 8. Rights can therefore be removed from a key by XOR.
  EXPECT_EQ(CastlingKeys[5], CastlingKeys[1] ^ CastlingKeys[4]);
  EXPECT_EQ(CastlingKeys[15],
            CastlingKeys[1] ^ CastlingKeys[2] ^ CastlingKeys[4] ^ CastlingKeys[8]);
  Game black("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  EXPECT_EQ(black.pos.key(), g.pos.key() ^ SideKey);
}

TEST_F(PositionTest, CuckooTableHoldsEveryReversibleMove) {
  int stored = 0;
  for (int i = 0; i < 8192; ++i) stored += CuckooMoves[i] != NoMove;
  // Pairs of squares joined by a move on an empty board: knight 168, bishop 280, rook 448, queen
  // 728, king 210, together 1834, and twice that for two colours. Pawns are absent because their
  // moves cannot be undone.
  EXPECT_EQ(stored, 3668);
  // Each entry is found in one of its two slots.
  Key k = PieceSquareKeys[WhiteKnight][SqG1] ^ PieceSquareKeys[WhiteKnight][SqF3] ^ SideKey;
  // The two slots come from the low 13 bits of the key and from the 13 bits starting at bit 16,
  // which matches the table size of 8192. Swapping the from and to squares gives the same key, so
  // one entry serves both directions.
  bool found = CuckooKeys[k & 0x1FFF] == k || CuckooKeys[(k >> 16) & 0x1FFF] == k;
  EXPECT_TRUE(found);
}

TEST_F(PositionTest, FlipMirrorsColours) {
  Game g;
  g.pos.flip();
  EXPECT_EQ(g.pos.fen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");
  // Flipping mirrors the ranks and swaps the colours, the side to move and the owner of each
  // right: Kq becomes Qk and e3 becomes e6, while the counters 5 and 7 stay. A second flip must
  // restore the original text.
  Game ep("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 5 7");
  ep.pos.flip();
  EXPECT_EQ(ep.pos.fen(), "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w Qk e6 5 7");
  ep.pos.flip();
  EXPECT_EQ(ep.pos.fen(), "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b Kq e3 5 7");
}

TEST_F(PositionTest, EndgameCodes) {
  Position pos;
  PositionState st;
  // The code is split at its second K. The given colour gets the first group on rank 2, the other
  // colour gets the rest on rank 7, and White is to move in both cases.
  pos.set_from_endgame_code("KBPKN", White, &st);
  EXPECT_EQ(pos.fen(), "8/kn6/8/8/8/8/KBP5/8 w - - 0 10");
  pos.set_from_endgame_code("KRPKR", Black, &st);
  EXPECT_EQ(pos.fen(), "8/KR6/8/8/8/8/krp5/8 w - - 0 10");
  Game same("4k3/8/8/8/8/8/2P5/1R2K2r w - - 0 1");  // white KRP against black KR
  pos.set_from_endgame_code("KRPKR", White, &st);
  EXPECT_EQ(pos.material_key(), same.pos.material_key());
}

TEST_F(PositionTest, FenRoundTripsOverThePool) {
  // The pool texts must already be in the exact form that fen() prints, since the comparison is by
  // text. Each entry carries its own Chess960 flag because that changes the castling letters.
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    ASSERT_TRUE(g.ok) << e.fen;
    ASSERT_EQ(g.pos.fen(), e.fen);
  }
}

TEST_F(PositionTest, PrintPosition) {
  Game g("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
  std::ostringstream out;
  print_position(g.pos, out);
  std::ostringstream key;
  key << std::hex << std::uppercase << g.pos.key();
  std::string hex = key.str();
  // The stream drops leading zeros, so the expected key is padded to 16 digits; a full-length key
  // gets none.
  hex.insert(0, 16 - hex.size(), '0');
  const std::string sep = "\n +---+---+---+---+---+---+---+---+\n";
  std::string expected = sep;
  // Ranks are printed from 8 down to 1, with a separator before the first and after each one.
  for (int r = 7; r >= 0; --r) {
    for (int f = 0; f < 8; ++f) {
      char c = r == 7 && f == 4 ? 'k' : r == 1 && f == 4 ? 'r' : r == 0 && f == 4 ? 'K' : ' ';
      expected += std::string(" | ") + c;
    }
    expected += " |" + sep;
  }
  expected += "\nFen: 4k3/8/8/8/8/8/4r3/4K3 w - - 0 1\nKey: " + hex + "\nCheckers: e2 ";
  EXPECT_EQ(out.str(), expected);
  // If hexadecimal output were still set, 42 would appear as 2A.
  out << 42;
  EXPECT_TRUE(out.str().ends_with("e2 42"));  // formatting restored to decimal
}

// Texts that must be refused, each with the start of the reason given.
TEST_F(PositionTest, MalformedFenIsRejected) {
  // The promotion rule is counted per side: pieces beyond the starting set may not exceed the
  // missing pawns. Fifteen queens mean 14 promotions against 8 missing pawns, and two queens
  // beside eight pawns mean 1 against 0. A trailing slash after eight ranks already opens a ninth.
  struct Case {
    const char* fen;
    const char* reason;
  } cases[] = {
      {"rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than 8 squares"},
      {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than 8 squares"},
      {"rnbqkbnr/pppppppp/45/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "more than 8 squares"},
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR/8 w KQkq - 0 1", "more than 8 ranks"},
      {"k/K/8/8/8/8/8/8/ w - - 0 1", "more than 8 ranks"},
      {"k/1/1/1/1/1/1/1K w - - 0 1", "board runs off"},
      {"8/8/8/8/8/8/8/8 w - - 0 1", "missing white king"},
      {"4k3/8/8/8/8/8/8/8 w - - 0 1", "missing white king"},
      {"8/8/8/8/8/8/8/4K3 w - - 0 1", "missing black king"},
      {"4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "more than one white king"},
      {"3kk3/8/8/8/8/8/8/4K3 w - - 0 1", "more than one black king"},
      // Seventeen pieces always include more promoted ones than missing pawns.
      {"4k3/8/8/8/8/N7/PPPPPPPP/NNNNKNNN w - - 0 1", "more promoted pieces"},
      {"4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1", "more than 8 pawns"},
      // Fifteen queens could overflow a move buffer; nine with no pawns cannot.
      {"QQQQQQQQ/QQQQQQQ1/8/8/8/8/8/k1K5 w - - 0 1", "more promoted pieces"},
      {"4k3/8/8/8/8/8/PPPPPPPP/QQ2K3 w - - 0 1", "more promoted pieces"},
      {"4k3/pppppppp/p7/8/8/8/8/4K3 w - - 0 1", "more than 8 pawns"},
      {"4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "pawn on the first or last rank"},
      {"p3k3/8/8/8/8/8/8/4K3 w - - 0 1", "pawn on the first or last rank"},
      {"4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "side not to move is in check"},
      {"4k3/8/8/8/8/8/4r3/4K3 b - - 0 1", "side not to move is in check"},
      {"4k3/8/8/8/8/8/8/4K3 w K - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/8/R3K3 w K - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/8/4K2R w Q - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/8/4K2r w K - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/8/4K2R w G - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/8/4K2R w k - 0 1", "castling right without a rook"},
      {"4k3/8/8/8/8/8/4K3/7R w K - 0 1", "castling right without the king"},
      {"8/4k3/8/8/8/8/8/4K2R w Kh - 0 1", "castling right without the king"},
      {"", "missing white king"},
  };
  for (const Case& c : cases) {
    // These reasons must not depend on the castling mode, so each text is tried in both, with a
    // fresh Position and record every time.
    for (bool chess960 : {false, true}) {
      Position pos;
      PositionState st;
      EXPECT_FALSE(pos.set_from_fen(c.fen, chess960, &st, nullptr)) << c.fen;
      EXPECT_TRUE(fen_error(c.fen, chess960).starts_with(c.reason))
          << c.fen << " gave: " << fen_error(c.fen, chess960);
    }
  }
}

TEST_F(PositionTest, LenientFieldsAreAccepted) {
  // Missing or unreadable fields fall back to defaults: no castling, no en passant, counters 0 and
  // 1. A missing side to move is read as Black, unknown letters are skipped, negative counters are
  // raised to 0 and 1, and huge ones are cut to 1000000000.
  struct Case {
    const char* fen;
    const char* printed;
  } cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3", "4k3/8/8/8/8/8/8/4K3 b - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - x y", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4kx3/8/8/8/8/8/8/4K3 w - - 7", "4k3/8/8/8/8/8/8/4K3 w - - 7 1"},
      {"4k3/8/8/8/8/8/8/4K3 w -X - 0 1", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 99999999999999999999",
       "4k3/8/8/8/8/8/8/4K3 w - - 1000000000 1000000000"},
      {"4k3/8/8/8/8/8/8/4K3 w - - -5 -3", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1"},
  };
  for (const Case& c : cases) {
    Game g(c.fen);
    ASSERT_TRUE(g.ok) << c.fen << ": " << fen_error(c.fen, false);
    EXPECT_EQ(fen_error(c.fen, false), "");
    EXPECT_EQ(g.pos.fen(), c.printed);
  }
}

// Garbage of every kind must be refused or accepted without any access out of
// bounds (the sanitizer build checks that).
TEST_F(PositionTest, RandomTextIsHandledSafely) {
  const std::string alphabet = "pnbrqkPNBRQK12345678/ -wbKQkqABCDEFGHabcdefgh0369\t";
  // The fixed seed makes a failing text come up again on the next run.
  TestRandom rng{777};
  for (int n = 0; n < 20000; ++n) {
    std::string text;
    int len = rng.below(80);
    for (int i = 0; i < len; ++i) text += alphabet[rng.below(static_cast<int>(alphabet.size()))];
    // Random text alone rarely forms a legal board, so every third text starts with a complete FEN
    // to reach the accepted branch. As 2 and 3 share no factor, both castling modes get such
    // texts.
    if (n % 3 == 0) text = StartFen + text;
    Position pos;
    PositionState st;
    bool ok = pos.set_from_fen(text, n % 2 == 0, &st, nullptr);
    // The two entry points must agree: a text is accepted exactly when no reason is reported.
    EXPECT_EQ(ok, fen_error(text, n % 2 == 0).empty());
    if (ok) {
      // The printed text may differ from the input, but reading it again in the same mode must
      // succeed and print the same text.
      Game again(pos.fen(), n % 2 == 0);
      EXPECT_TRUE(again.ok) << text;
      EXPECT_EQ(again.pos.fen(), pos.fen());
      MoveBuffer moves(pos);
      EXPECT_LE(moves.size(), MoveBufferCapacity);
    }
  }
}

// A copy made for a thread is the position a FEN text of it would set: the
// same pieces in the same list order (so the same moves in the same order),
// keys and counters, on the record it was given and owned by no one here.
TEST_F(PositionTest, CopyForAThreadIsThePositionOfItsFen) {
  const char* starts[] = {
      StartFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
      "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11", "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"};
  for (const char* start : starts) {
    Game g(start);
    ASSERT_TRUE(g.ok) << start;
    // Captures, promotions and castling reorder the lists as they are played.
    for (int ply = 0; ply < 60; ++ply) {
      std::vector<Move> moves = legal_moves(g.pos);
      if (moves.empty()) break;
      // Picks a scattered but repeatable move: with 20 legal moves, ply 0 takes index 3 and ply 3
      // takes index 4.
      g.play(moves[(ply * 7 + 3) % moves.size()]);

      // The record is copied by value and declared before the copy, which keeps pointing at it, so
      // it has to live at least as long.
      PositionState record = *g.pos.state();
      Position copy;
      copy.copy_from(g.pos, &record, nullptr);
      Game parsed(g.pos.fen());
      ASSERT_TRUE(parsed.ok) << g.pos.fen();
      SCOPED_TRACE(g.pos.fen());
      EXPECT_EQ(copy.state(), &record);
      EXPECT_EQ(copy.thread_hooks(), nullptr);
      EXPECT_EQ(copy.key(), parsed.pos.key());
      EXPECT_EQ(copy.square_score(), parsed.pos.square_score());
      EXPECT_EQ(copy.plies_played(), parsed.pos.plies_played());
      for (Piece pc = WhitePawn; pc <= BlackKing; ++pc) {
        // Stops the test on different counts, so the loop below does not compare list entries that
        // one side lacks.
        ASSERT_EQ(copy.count(pc), parsed.pos.count(pc));
        for (int i = 0; i < copy.count(pc); ++i)
          EXPECT_EQ(copy.squares(pc)[i], parsed.pos.squares(pc)[i]) << int(pc) << " " << i;
      }
      // Compares the vectors element by element, so a different order fails as well as a different
      // set of moves.
      EXPECT_EQ(legal_moves(copy), legal_moves(parsed.pos));
      EXPECT_EQ(g.pos.state(), &g.states.back()) << "the original keeps its record";
    }
  }
}

}  // namespace

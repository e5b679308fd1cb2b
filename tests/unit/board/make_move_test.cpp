/*
 * Checks that making and unmaking moves, null moves included, keeps all the state a position
 * derives from its pieces correct. The main tool is Snapshot: one taken after a move is compared
 * with a position set up afresh from the resulting FEN, and one taken after unmaking with the one
 * from before. Random choices use fixed seeds, so a failure repeats. The remaining tests cover
 * hash keys, en passant squares, castling and node counts.
 */
#include <gtest/gtest.h>

#include <memory>

#include "board/notation.h"
#include "board_helpers.h"
#include "search/thread.h"

namespace {

// Everything a position derives from its pieces, for comparisons.
struct Snapshot {
  std::string fen;
  Key key, pawn_key, material_key;
  Score square_score;
  Value material[2];
  Bitboard checkers, blockers[2], pinners[2], check_squares[8];
  int plies;

  explicit Snapshot(const Position& pos)
      : fen(pos.fen()),
        key(pos.key()),
        pawn_key(pos.pawn_key()),
        material_key(pos.material_key()),
        square_score(pos.square_score()),
        material{pos.piece_material(White), pos.piece_material(Black)},
        checkers(pos.checkers()),
        blockers{pos.king_blockers(White), pos.king_blockers(Black)},
        pinners{pos.pinning_sliders(White), pos.pinning_sliders(Black)},
        plies(pos.plies_played()) {
    // The defaulted comparison reads all eight entries, so each must be filled.
    for (PieceType t = 0; t < 8; ++t) check_squares[t] = pos.checking_squares(t);
  }
  // A field added to Snapshot joins the comparison by itself, but the constructor has to set it.
  bool operator==(const Snapshot&) const = default;
};

// Lets a failed comparison print the FEN. Two snapshots that differ only in derived fields print
// alike.
std::ostream& operator<<(std::ostream& out, const Snapshot& s) { return out << s.fen; }

class MakeMoveTest : public ::testing::Test {
 protected:
  void SetUp() override { init_test_tables(); }
};

// After every move the incremental state equals a fresh set-up from the FEN,
// and unmaking restores the position exactly.
TEST_F(MakeMoveTest, IncrementalStateMatchesScratchAndUnmakeRestores) {
  TestRandom rng{4242};
  int checked = 0;
  for (const PoolEntry& e : position_pool()) {
    // Keeps about one pool position in eight, as only a draw of 0 passes.
    if (rng.below(8)) continue;
    Game g(e.fen, e.chess960);
    ASSERT_TRUE(g.ok);
    Snapshot before(g.pos);
    for (Move m : legal_moves(g.pos)) {
      // The prediction has to be asked for before the move is made.
      bool check = g.pos.move_gives_check(m);
      // The position uses this state until the move is unmade, so unmake_move must run before st
      // goes out of scope.
      PositionState st;
      g.pos.make_move(m, st, true);  // true: checkers computed whatever the prediction
      ASSERT_EQ(check, g.pos.checkers() != 0) << e.fen << " " << move_to_text(m, e.chess960);
      Game fresh(g.pos.fen(), e.chess960);
      ASSERT_TRUE(fresh.ok) << g.pos.fen();
      ASSERT_EQ(Snapshot(g.pos), Snapshot(fresh.pos)) << e.fen << " " << move_to_text(m, true);
      ASSERT_EQ(g.pos.taken_piece(), st.taken_piece);
      g.pos.unmake_move(m);
      ASSERT_EQ(Snapshot(g.pos), before) << move_to_text(m, true);
      ++checked;
    }
  }
  // Guards against a sweep that passes because it hardly tested anything.
  EXPECT_GT(checked, 10000);
}

TEST_F(MakeMoveTest, LongPlayoutsUnwindToTheStart) {
  TestRandom rng{99};
  for (int game = 0; game < 20; ++game) {
    Game g;
    Snapshot start(g.pos);
    std::vector<Move> played;
    for (int ply = 0; ply < 200; ++ply) {
      std::vector<Move> moves = legal_moves(g.pos);
      if (moves.empty()) break;
      played.push_back(moves[rng.below(static_cast<int>(moves.size()))]);
      // The states sit in a deque, where adding at the end leaves earlier elements in place, so a
      // long game does not disturb the states below it.
      g.play(played.back());
    }
    // Moves must be undone last first, since each unmake expects the board its move left behind.
    while (!played.empty()) {
      g.pos.unmake_move(played.back());
      played.pop_back();
    }
    EXPECT_EQ(Snapshot(g.pos), start);
  }
}

TEST_F(MakeMoveTest, KeyAfterMovePredictsPlainMoves) {
  int compared = 0;
  for (const PoolEntry& e : position_pool()) {
    Game g(e.fen, e.chess960);
    // The prediction is compared only where the moved and taken pieces and the side account for
    // the whole key change. Positions with an en passant square, special, pawn and king moves, and
    // moves that alter castling rights are left out.
    if (g.pos.en_passant_square() != NoSquare) continue;
    for (Move m : legal_moves(g.pos)) {
      PieceType t = type_of(g.pos.moved_piece(m));
      if (move_kind(m) != NormalMove || t == Pawn || t == King) continue;
      Key predicted = g.pos.key_after_move(m);
      int rights = g.pos.castling_rights();
      PositionState st;
      g.pos.make_move(m, st);
      if (g.pos.castling_rights() == rights) {
        ASSERT_EQ(predicted, g.pos.key()) << e.fen;
        ++compared;
      }
      g.pos.unmake_move(m);
    }
    // Tested once per position, so the count can run past 5000.
    if (compared > 5000) break;
  }
  EXPECT_GT(compared, 1000);
}

TEST_F(MakeMoveTest, DoublePushSetsEnPassantOnlyWithACapturer) {
  Game lone;
  lone.play(move_from_text(lone.pos, "e2e4"));
  // No black pawn stands on d4 or f4, so the key must equal that of the same board with no en
  // passant square.
  EXPECT_EQ(lone.pos.en_passant_square(), NoSquare);
  EXPECT_EQ(lone.pos.key(),
            Game("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1").pos.key());

  // d4xe3 would open the fourth rank to the black king, yet the square is set.
  Game pinned("8/8/8/8/Q2p3k/8/4P3/4K3 w - - 0 1");
  ASSERT_TRUE(pinned.ok);
  pinned.play(move_from_text(pinned.pos, "e2e4"));
  EXPECT_EQ(pinned.pos.en_passant_square(), SqE3);
  EXPECT_FALSE(pinned.pos.is_legal(encode_special(SqD4, SqE3, EnPassantMove)));
  // Index 4 is the e-file, counting from 0 at a. Taking its key out must give the key of the same
  // board without the square.
  Key without = pinned.pos.key() ^ EnPassantKeys[4];
  Game plain("8/8/8/8/Q2pP2k/8/8/4K3 b - - 0 1");
  EXPECT_EQ(without, plain.pos.key());
}

// King and rook may land on each other's squares: f1g1 swaps them, and g1h1 leaves the king in
// place. Placing one before the other is lifted would lose a piece.
TEST_F(MakeMoveTest, Chess960CastlingWithOverlappingSquares) {
  struct Case {
    const char* fen;
    const char* move;
    const char* after;
  } cases[] = {
      {"1r4kr/8/8/8/8/8/8/1R4KR w HBhb - 0 1", "g1h1", "1r4kr/8/8/8/8/8/8/1R3RK1 b hb - 1 1"},
      {"r3k2r/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1g1", "r3k2r/8/8/8/8/8/8/1R3RK1 b - - 1 1"},
      {"r3k2r/8/8/8/8/8/8/1R3KR1 w GB - 0 1", "f1b1", "r3k2r/8/8/8/8/8/8/2KR2R1 b - - 1 1"},
      {"rk5r/8/8/8/8/8/8/RK5R b HAha - 0 1", "b8a8", "2kr3r/8/8/8/8/8/8/RK5R w HA - 1 2"},
  };
  for (const Case& c : cases) {
    Game g(c.fen, true);
    ASSERT_TRUE(g.ok) << c.fen;
    Snapshot before(g.pos);
    Move m = move_from_text(g.pos, c.move);
    ASSERT_EQ(move_kind(m), CastlingMove) << c.fen;
    g.play(m);
    EXPECT_EQ(g.pos.fen(), c.after);
    g.pos.unmake_move(m);
    EXPECT_EQ(Snapshot(g.pos), before);
  }
}

TEST_F(MakeMoveTest, NullMoveFlipsSideAndDropsEnPassant) {
  Game g("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
  Snapshot before(g.pos);
  Key key = g.pos.key();
  g.null_move();
  EXPECT_EQ(g.pos.side_to_move(), White);
  EXPECT_EQ(g.pos.en_passant_square(), NoSquare);
  // Exactly two parts of the key change: the side to move, and the e-file en passant key that was
  // set because the d4 pawn could capture.
  EXPECT_EQ(g.pos.key(), key ^ SideKey ^ EnPassantKeys[4]);
  EXPECT_EQ(g.pos.plies_since_null(), 0);
  // A null move restarts the count since the last null move but is not a ply played.
  EXPECT_EQ(g.pos.plies_played(), before.plies);
  g.pos.unmake_null_move();
  EXPECT_EQ(Snapshot(g.pos), before);
}

TEST_F(MakeMoveTest, OwnerThreadCountsNodes) {
  auto owner = std::make_unique<Thread>();
  Thread& thread = *owner;
  Position pos;
  PositionState root, next;
  ASSERT_TRUE(pos.set_from_fen(StartFen, false, &root, &thread));
  Move m = move_from_text(pos, "g1f3");
  pos.make_move(m, next);
  pos.unmake_move(m);
  PositionState null_state;
  pos.make_null_move(null_state);
  pos.unmake_null_move();
  // Only make_move counts: unmaking does not take the node back, and the null move adds none.
  EXPECT_EQ(thread.nodes.load(), 1u);
}

}  // namespace

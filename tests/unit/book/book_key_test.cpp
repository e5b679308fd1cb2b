#include "book/book_key.h"

#include <gtest/gtest.h>

#include <fstream>

#include "book/polyglot_random.h"
#include "book_fixtures.h"

namespace {

struct KeyCase {
  const char* fen;
  uint64_t key;
};

// Keys published with the Polyglot book format. Both sides to move, rights
// lost one by one, and en passant counted only where a pawn of the side to
// move stands beside the pawn that double-pushed (d6 and e3 have none, f6 and
// c3 do).
const KeyCase PublishedKeys[] = {
    {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463B96181691FC9Cull},
    {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823C9B50FD114196ull},
    {"rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756B94461C50FB0ull},
    {"rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662FAFB965DB29D4ull},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 0x22A48B5A8E47FF78ull},
    {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3", 0x652A607CA3F242C1ull},
    {"rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4", 0x00FDD303C946BDD9ull},
    {"rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3", 0x3C8123EA7B067637ull},
    {"rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4", 0x5C3F9B829B279560ull},
};

TEST(BookKey, PublishedPositions) {
  for (const KeyCase& c : PublishedKeys) {
    Game game(c.fen);
    EXPECT_EQ(book_key(game.pos), c.key) << c.fen;
  }
}

// Every one of the 781 constants equals the published table, one line each.
TEST(BookKey, ConstantsEqualThePublishedTable) {
  ASSERT_TEST_DATA("polyglot-random64.txt");
  std::ifstream in(test_data_path("polyglot-random64.txt"));
  std::string line;
  int index = 0;
  while (std::getline(in, line) && !line.empty()) {
    ASSERT_LT(index, PolyglotRandomCount);
    EXPECT_EQ(PolyglotRandom[index], std::stoull(line, nullptr, 16)) << "constant " << index;
    ++index;
  }
  EXPECT_EQ(index, PolyglotRandomCount);
}

TEST(BookKey, SameKeyWhateverTheMoveOrder) {
  // Reached by moves, the en passant squares come from make_move, not FEN.
  Game by_moves(StartFen, "e2e4 d7d5 e4e5 f7f5");
  EXPECT_EQ(book_key(by_moves.pos), 0x22A48B5A8E47FF78ull);
  Game castled(StartFen, "e2e4 d7d5 e4e5 f7f5 e1e2 e8f7");
  EXPECT_EQ(book_key(castled.pos), 0x00FDD303C946BDD9ull);
}

TEST(BookKey, EngineKeyOfTheStartPositionMarksANewGame) {
  // The game tracking recognises the start position by this engine key.
  Game start;
  EXPECT_EQ(start.pos.key(), 0xB4D30CD15A43432Dull);
}

}  // namespace

#include "book/polyglot_book.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>

#include "board/movegen.h"
#include "book/book.h"
#include "book/book_key.h"
#include "book_fixtures.h"

namespace {

const uint64_t StartKey = 0x463B96181691FC9Cull;

// Opens the book and returns what it printed.
std::string open_book_file(PolyglotBook& book, const std::string& path) {
  testing::internal::CaptureStdout();
  book.open(path);
  return testing::internal::GetCapturedStdout();
}

void load_entries(PolyglotBook& book, const std::vector<FixtureEntry>& entries,
                  const std::string& tail = "") {
  std::string image = book_image(entries, tail);
  ASSERT_TRUE(book.load(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
}

Move engine_move(const Game& game, const std::string& text) {
  return move_from_text(game.pos, text);
}

TEST(PolyglotBook, OpenMessagesAndWholeEntries) {
  init_test_tables();
  PolyglotBook book;
  Game start;
  std::string path = write_book("two.bin", book_image({{StartKey, polyglot_move("e2e4"), 1},
                                                       {StartKey + 1, polyglot_move("d2d4"), 1}},
                                                      "partial"));
  const std::string loaded =
      "Book loaded: " + path + " (2 entries; the last 7 bytes are not a whole entry)\n";
  EXPECT_EQ(open_book_file(book, path), loaded);
  EXPECT_TRUE(book.loaded());
  EXPECT_EQ(book.entry_count(), 2);
  EXPECT_EQ(book.probe(start.pos), engine_move(start, "e2e4"));

  // An empty name changes nothing; "<empty>" closes the book silently.
  EXPECT_EQ(open_book_file(book, ""), "");
  EXPECT_TRUE(book.loaded());
  EXPECT_EQ(open_book_file(book, "<empty>"), "");
  EXPECT_FALSE(book.loaded());
  EXPECT_EQ(book.probe(start.pos), NoMove);

  // A file without a whole entry opens as a book that says it has none.
  for (auto [name, tail, summary] :
       {std::tuple{"empty.bin", "", "(no entries)"},
        std::tuple{"short.bin", "short", "(no entries; the last 5 bytes are not a whole entry)"}}) {
    std::string empty = write_book(name, tail);
    EXPECT_EQ(open_book_file(book, empty), "Book loaded: " + empty + " " + summary + "\n");
    EXPECT_EQ(book.entry_count(), 0);
    EXPECT_EQ(book.probe(start.pos), NoMove);
  }

  // Neither a missing file nor a folder opens, and a failure keeps the book off.
  EXPECT_EQ(open_book_file(book, path), loaded);
  std::string missing = path + ".missing", folder = testing::TempDir();
  EXPECT_EQ(open_book_file(book, missing), "Failed to open " + missing + "\n");
  EXPECT_FALSE(book.loaded());
  EXPECT_EQ(open_book_file(book, folder), "Failed to open " + folder + "\n");
  EXPECT_EQ(book.probe(start.pos), NoMove);
}

TEST(PolyglotBook, RefusesFilesOfTwoGibibytes) {
  init_test_tables();
  // Sparse files: their size costs no disk. One byte short of 2 GiB holds
  // one entry fewer than 2^27 and would be read; 2 GiB is refused before
  // anything is allocated or read.
  std::string path = write_book("huge.bin", "");
  std::error_code error;
  std::filesystem::resize_file(path, MaxBookFileSize, error);
  if (error) GTEST_SKIP() << "no sparse file: " << error.message();
  PolyglotBook book;
  EXPECT_EQ(open_book_file(book, path), "Failed to open " + path + "\n");
  EXPECT_FALSE(book.loaded());
  std::filesystem::remove(path);
}

TEST(PolyglotBook, BestLineTakesTheFirstOfTheHeaviest) {
  init_test_tables();
  Game start;
  PolyglotBook book;
  load_entries(book, {{StartKey, polyglot_move("e2e4"), 5},
                      {StartKey, polyglot_move("d2d4"), 9},
                      {StartKey, polyglot_move("c2c4"), 9},
                      {StartKey - 1, polyglot_move("g1f3"), 50},
                      {StartKey + 1, polyglot_move("b1c3"), 50}});
  book.set_best_line(true);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(book.probe(start.pos), engine_move(start, "d2d4"));
}

TEST(PolyglotBook, RandomChoiceFollowsTheWeights) {
  init_test_tables();
  Game start;
  PolyglotBook book;
  // Weight 0 is never picked; 1 against 3 comes out about one in four.
  load_entries(book, {{StartKey, polyglot_move("g1f3"), 0},
                      {StartKey, polyglot_move("e2e4"), 1},
                      {StartKey, polyglot_move("d2d4"), 3}});
  std::map<Move, int> seen;
  const int probes = 8000;
  for (int i = 0; i < probes; ++i) ++seen[book.probe(start.pos)];
  EXPECT_EQ(seen.size(), 2u);
  // Six standard deviations either side of 6000.
  EXPECT_NEAR(seen[engine_move(start, "d2d4")], probes * 3 / 4, 6 * 39);
  EXPECT_EQ(seen[engine_move(start, "e2e4")] + seen[engine_move(start, "d2d4")], probes);
}

// The choice seen from outside: over many probes every move comes up in
// proportion to its weight (equal weights equally often, a zero weight
// never), and best-line probes in between give the first of the heaviest
// without disturbing the proportions.
TEST(PolyglotBook, RandomChoiceSharesOutTheWeights) {
  init_test_tables();
  Game start;
  struct Case {
    const char* move;
    uint16_t weight;
  };
  const Case cases[] = {{"a2a3", 1}, {"b2b3", 3}, {"c2c3", 0},
                        {"d2d3", 5}, {"e2e3", 5}, {"f2f3", 2}};
  const double total = 16;
  std::vector<FixtureEntry> entries;
  for (const Case& c : cases) entries.push_back({StartKey, polyglot_move(c.move), c.weight});
  PolyglotBook book;
  load_entries(book, entries);

  const int probes = 16000;
  std::map<Move, int> seen;
  for (int i = 0; i < probes / 2; ++i) ++seen[book.probe(start.pos)];
  book.set_best_line(true);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(book.probe(start.pos), engine_move(start, "d2d3"));
  book.set_best_line(false);
  for (int i = 0; i < probes / 2; ++i) ++seen[book.probe(start.pos)];

  int counted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.move);
    double p = c.weight / total;
    int count = seen[engine_move(start, c.move)];
    counted += count;
    // Six standard deviations either side of the expected count.
    EXPECT_NEAR(count, probes * p, 6 * std::sqrt(probes * p * (1 - p)));
    if (c.weight == 0) {
      EXPECT_EQ(count, 0);
    }
  }
  EXPECT_EQ(counted, probes);
}

TEST(PolyglotBook, LongRunsOfOneKeyAreFoundFromTheirFirstEntry) {
  init_test_tables();
  Game start;
  const char* moves[] = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3",
                         "h2h3", "a2a4", "b2b4", "c2c4", "d2d4", "e2e4", "f2f4"};
  // Runs of the start key longer than the search window, among other keys
  // before and after: equal weights, so the best line is the run's first entry.
  for (int before : {0, 1, 7, 30, 301}) {
    for (int run : {1, 5, 9, 14}) {
      for (int after : {0, 3, 40}) {
        std::vector<FixtureEntry> entries;
        for (int i = 0; i < before; ++i) entries.push_back({StartKey - 1 - i, 1, 1});
        for (int i = 0; i < run; ++i) entries.push_back({StartKey, polyglot_move(moves[i]), 2});
        for (int i = 0; i < after; ++i) entries.push_back({StartKey + 1 + i, 1, 1});
        PolyglotBook book;
        load_entries(book, entries);
        book.set_best_line(true);
        EXPECT_EQ(book.probe(start.pos), engine_move(start, moves[0]))
            << before << " " << run << " " << after;
      }
    }
  }
}

TEST(PolyglotBook, AllWeightsZeroGiveTheFirstEntry) {
  init_test_tables();
  Game start;
  PolyglotBook book;
  load_entries(book, {{StartKey, polyglot_move("c2c4"), 0}, {StartKey, polyglot_move("e2e4"), 0}});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(book.probe(start.pos), engine_move(start, "c2c4"));
}

// Probes of one game, two plies apart: the start position, then after each
// pair of moves.
const char* const GameMoves[] = {"",          "e2e4 e7e5", "g1f3 b8c6", "f1c4 f8c5",
                                 "b1c3 g8f6", "d2d3 d7d6", "c1g5 c8g4"};

std::vector<Move> probe_game(PolyglotBook& book) {
  std::vector<Move> answers;
  Game game;
  for (const char* moves : GameMoves) {
    game.play(moves);
    answers.push_back(book.probe(game.pos));
  }
  return answers;
}

std::vector<FixtureEntry> every_game_position(uint16_t weight = 1) {
  std::vector<FixtureEntry> entries;
  Game game;
  for (const char* moves : GameMoves) {
    game.play(moves);
    entries.push_back({book_key(game.pos), polyglot_move("h2h3"), weight});
  }
  return entries;
}

TEST(PolyglotBook, DepthLimitCountsTheHitsOfOneGame) {
  init_test_tables();
  PolyglotBook book;
  load_entries(book, every_game_position());
  for (Move m : probe_game(book)) EXPECT_NE(m, NoMove);

  book.set_depth_limit(2);
  std::vector<Move> answers = probe_game(book);
  EXPECT_NE(answers[0], NoMove);
  EXPECT_NE(answers[1], NoMove);
  for (size_t i = 2; i < answers.size(); ++i) EXPECT_EQ(answers[i], NoMove) << i;
}

TEST(PolyglotBook, FifthMissLeavesTheBookUntilANewGame) {
  init_test_tables();
  // Only the start position and the last position of the game are in the book.
  std::vector<FixtureEntry> all = every_game_position();
  PolyglotBook book;
  load_entries(book, {all.front(), all.back()});
  std::vector<Move> answers = probe_game(book);
  EXPECT_NE(answers.front(), NoMove);
  for (size_t i = 1; i < answers.size(); ++i) EXPECT_EQ(answers[i], NoMove) << i;

  // After "ucinewgame" the front end sends the start position again.
  Game start;
  EXPECT_NE(book.probe(start.pos), NoMove);
  Game last;
  for (const char* moves : GameMoves) last.play(moves);
  EXPECT_NE(book.probe(last.pos), NoMove);  // a board that differs on many squares

  // With one miss fewer the book still answers at the end of the game.
  PolyglotBook fuller;
  all.erase(all.begin() + 1);
  load_entries(fuller, all);
  answers = probe_game(fuller);
  EXPECT_EQ(answers[1], NoMove);
  EXPECT_NE(answers.back(), NoMove);
}

TEST(PolyglotBook, MissesAddUpAcrossHitsAndGames) {
  init_test_tables();
  // Every other position of the game is in the book: three misses in the
  // first game, then the fourth and fifth in the next one leave the book,
  // although hits came in between and a new game began.
  std::vector<FixtureEntry> all = every_game_position(), even;
  for (size_t i = 0; i < all.size(); i += 2) even.push_back(all[i]);
  PolyglotBook book;
  load_entries(book, even);
  std::vector<Move> answers = probe_game(book);
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i] != NoMove, i % 2 == 0) << i;

  answers = probe_game(book);
  const bool expected[] = {true, false, true, false, false, false, false};
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i] != NoMove, expected[i]) << i;
}

TEST(PolyglotBook, SecondBookAnswersWhenTheFirstHasNoMove) {
  init_test_tables();
  Game start;
  std::string first =
      write_book("first.bin", book_image({{StartKey + 7, polyglot_move("e2e4"), 1}}));
  std::string second = write_book("second.bin", book_image({{StartKey, polyglot_move("d2d4"), 1}}));
  testing::internal::CaptureStdout();
  open_book(1, first);
  open_book(2, second);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Book loaded: " + first + " (1 entry)\nBook loaded: " + second + " (1 entry)\n");
  EXPECT_EQ(book_move(1, start.pos), NoMove);
  EXPECT_EQ(book_move(2, start.pos), engine_move(start, "d2d4"));
  EXPECT_EQ(book_move(3, start.pos), NoMove);
  testing::internal::CaptureStdout();
  open_book(1, "<empty>");
  open_book(2, "<empty>");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(book_move(2, start.pos), NoMove);
}

TEST(PolyglotBook, ReopeningWhileAProbeRuns) {
  init_test_tables();
  // "setoption" of the file while the main thread probes: the probe sees the
  // old entries or the new ones, never freed memory (the sanitizer build
  // watches this).
  Game start;
  std::string path = write_book("swap.bin", book_image({{StartKey, polyglot_move("e2e4"), 1}}));
  PolyglotBook book;
  open_book_file(book, path);
  std::thread prober([&] {
    for (int i = 0; i < 3000; ++i) {
      Move m = book.probe(start.pos);
      EXPECT_TRUE(m == NoMove || m == engine_move(start, "e2e4"));
    }
  });
  testing::internal::CaptureStdout();
  for (int i = 0; i < 300; ++i) book.open(i % 3 ? path : "<empty>");
  testing::internal::GetCapturedStdout();
  prober.join();
}

struct ConversionCase {
  const char* fen;
  uint16_t book_move;
  const char* expected;  // UCI text of the engine move, or "" for NoMove
};

TEST(PolyglotBook, ConvertsOnlyToLegalMoves) {
  init_test_tables();
  const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
  const char* promote = "k7/4P3/8/8/8/8/8/4K3 w - - 0 1";
  const char* pinned = "k3r3/8/8/8/8/8/4R3/4K3 w - - 0 1";
  const ConversionCase cases[] = {
      {StartFen.c_str(), polyglot_move("e2e4"), "e2e4"},
      {castle, polyglot_move("e1h1"), "e1g1"},  // king takes own rook
      {castle, polyglot_move("e1a1"), "e1c1"},
      {"r3k2r/8/8/8/8/8/8/R3K2R b kq - 0 1", polyglot_move("e8h8"), "e8g8"},
      {"r3k2r/8/8/8/8/8/8/R3K2R w Qkq - 0 1", polyglot_move("e1h1"), ""},  // right lost
      {castle, polyglot_move("e1g1"), ""},  // not how the format writes castling
      {promote, polyglot_move("e7e8q"), "e7e8q"},
      {promote, polyglot_move("e7e8n"), "e7e8n"},
      {promote, polyglot_move("e7e8"), ""},  // a promotion must name its piece
      {promote, uint16_t(polyglot_move("e7e8") | 5 << 12), ""},
      {promote, uint16_t(polyglot_move("e7e8") | 7 << 12), ""},
      {StartFen.c_str(), polyglot_move("e2e4q"), ""},  // a promotion that is none
      {StartFen.c_str(), polyglot_move("e2e5"), ""},
      {StartFen.c_str(), polyglot_move("e2e2"), ""},
      {StartFen.c_str(), uint16_t(polyglot_move("e2e4") | 0x8000), ""},
      {StartFen.c_str(), polyglot_move("e7e5"), ""},  // the other side's move
      {pinned, polyglot_move("e2h2"), ""},            // pinned rook
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", polyglot_move("e5d6"), "e5d6"},
  };
  for (const ConversionCase& c : cases) {
    Game game(c.fen);
    PolyglotBook book;
    load_entries(book, {{book_key(game.pos), c.book_move, 1}});
    Move m = book.probe(game.pos);
    EXPECT_EQ(m == NoMove ? "" : move_to_text(m, false), c.expected) << c.fen << " " << c.book_move;
    if (m != NoMove) {
      EXPECT_TRUE(MoveBuffer(game.pos).contains(m));
    }
  }
}

TEST(PolyglotBook, AvoidsMovesThatRepeatAnEarlierPosition) {
  init_test_tables();
  const char* twice = "g1f3 g8f6 f3g1 f6g8";
  const char* thrice = "g1f3 g8f6 f3g1 f6g8 b1c3 b8c6 c3b1 c6b8";
  struct {
    const char* moves;
    std::vector<FixtureEntry> entries;
    const char* expected;
  } cases[] = {
      // Nf3 repeats the position after the first move; the other entry does not.
      {twice, {{StartKey, polyglot_move("g1f3"), 9}, {StartKey, polyglot_move("e2e4"), 1}}, "e2e4"},
      {twice, {{StartKey, polyglot_move("e2e4"), 1}, {StartKey, polyglot_move("g1f3"), 9}}, "e2e4"},
      {thrice, {{StartKey, polyglot_move("g1f3"), 9}, {StartKey, polyglot_move("b1c3"), 1}}, ""},
      // A single entry is played even if it repeats.
      {twice, {{StartKey, polyglot_move("g1f3"), 9}}, "g1f3"},
      // Without a draw on the board the best entry is played.
      {"", {{StartKey, polyglot_move("g1f3"), 9}, {StartKey, polyglot_move("e2e4"), 1}}, "g1f3"},
  };
  for (const auto& c : cases) {
    Game game(StartFen, c.moves);
    PolyglotBook book;
    load_entries(book, c.entries);
    book.set_best_line(true);
    Move m = book.probe(game.pos);
    EXPECT_EQ(m == NoMove ? "" : move_to_text(m, false), c.expected) << c.moves;
  }
}

TEST(PolyglotBook, PerformanceBookAtTheStartPosition) {
  init_test_tables();
  std::string path = data_path("books/performance.bin");
  ASSERT_TEST_DATA("books/performance.bin");

  // The start position's entries, read straight from the file.
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<uint16_t, uint16_t>> stored;  // move, weight
  for (size_t at = 0; at + 16 <= image.size(); at += 16) {
    auto byte = [&](size_t i) { return uint64_t(uint8_t(image[at + i])); };
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) key = key << 8 | byte(i);
    if (key == StartKey)
      stored.push_back({uint16_t(byte(8) << 8 | byte(9)), uint16_t(byte(10) << 8 | byte(11))});
  }
  ASSERT_FALSE(stored.empty());
  auto best = stored.front();
  for (auto e : stored)
    if (e.second > best.second) best = e;

  Game start;
  PolyglotBook book;
  EXPECT_EQ(open_book_file(book, path), "Book loaded: " + path + " (92954 entries)\n");
  EXPECT_EQ(book.entry_count(), 92954);
  std::vector<Move> legal_stored;
  for (auto e : stored) {
    PolyglotBook single;
    load_entries(single, {{StartKey, e.first, 1}});
    legal_stored.push_back(single.probe(start.pos));
    EXPECT_NE(legal_stored.back(), NoMove);
  }
  for (int i = 0; i < 50; ++i) {
    Move m = book.probe(start.pos);
    EXPECT_NE(std::find(legal_stored.begin(), legal_stored.end(), m), legal_stored.end());
  }
  book.set_best_line(true);
  PolyglotBook best_only;
  load_entries(best_only, {{StartKey, best.first, 1}});
  EXPECT_EQ(book.probe(start.pos), best_only.probe(start.pos));
}

TEST(PolyglotBook, LaskerTrapLineWithItsUnderpromotion) {
  init_test_tables();
  std::string path = data_path("books/lasker-trap.bin");
  ASSERT_TEST_DATA("books/lasker-trap.bin");
  PolyglotBook book;
  open_book_file(book, path);
  ASSERT_EQ(book.entry_count(), 7);

  // White's moves of the Albin Countergambit trap; the book answers for Black.
  const char* white[] = {"d2d4", "c2c4", "d4e5", "e2e3", "c1d2", "d2b4", "e1e2"};
  const char* black[] = {"d7d5", "e7e5", "d5d4", "f8b4", "d4e3", "e3f2", "f2g1n"};
  Game game;
  for (int i = 0; i < 7; ++i) {
    game.play(white[i]);
    Move m = book.probe(game.pos);
    ASSERT_NE(m, NoMove) << i;
    EXPECT_EQ(move_to_text(m, false), black[i]);
    game.play(black[i]);
  }
  game.play("e2e1");
  EXPECT_EQ(book.probe(game.pos), NoMove);
}

}  // namespace

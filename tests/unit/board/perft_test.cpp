/*
 * Counts the leaf nodes of move trees and compares them with known totals, which exposes faults in
 * generating, making and unmaking moves. Suite files supply positions with a count per depth, and
 * run_suite checks the deepest one that fits the budget; two more tests use the start position and
 * the printed output.
 */
#include "board/perft.h"

#include <gtest/gtest.h>

#include "board_helpers.h"

namespace {

// Deepest depth per position whose count stays small enough for the
// sanitizer build.
constexpr uint64_t NodeBudget = 3000000;

void run_suite(const char* file, bool chess960) {
  init_test_tables();
  ASSERT_TEST_DATA(std::string("perft/") + file);
  std::vector<PerftCase> cases = read_perft_suite(file, chess960);
  ASSERT_FALSE(cases.empty()) << "no positions in perft suite " << file;
  for (const PerftCase& c : cases) {
    Game g(c.fen, chess960);
    ASSERT_TRUE(g.ok) << c.id << ": " << fen_error(c.fen, chess960);
    const std::pair<int, uint64_t>* deepest = nullptr;
    // Picks the greatest depth within the budget, whatever order the counts come in. For the start
    // position, 197281 at depth 4 fits and 4865609 at depth 5 does not, so depth 4 is run.
    for (const auto& dc : c.counts)
      if (dc.second <= NodeBudget && (!deepest || dc.first > deepest->first)) deepest = &dc;
    ASSERT_NE(deepest, nullptr) << c.id;
    EXPECT_EQ(perft_count(g.pos, deepest->first), deepest->second)
        << c.id << " " << c.fen << " depth " << deepest->first;
    // Compares just as many characters as the suite's text has, so a FEN given without its last
    // fields can still match.
    EXPECT_EQ(g.pos.fen().substr(0, c.fen.size()), c.fen);  // left as it was
  }
}

TEST(Perft, TrickyPositions) { run_suite("tricky.perft", false); }

TEST(Perft, Chess960Positions) { run_suite("chess960-sample.perft", true); }

TEST(Perft, StartPosition) {
  Game g;
  const uint64_t expected[] = {1, 20, 400, 8902, 197281};
  for (int d = 0; d <= 4; ++d) EXPECT_EQ(perft_count(g.pos, d), expected[d]) << d;
}

TEST(Perft, PrintsOneLinePerRootMoveAndTheTotal) {
  Game g("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  std::vector<std::string> lines;
  // After either pawn move the black king on e8 has five replies, hence "5". The extra line in the
  // size check is the total.
  uint64_t total = perft(g.pos, 2, [&](const std::string& line) { lines.push_back(line); });
  EXPECT_EQ(total, perft_count(g.pos, 2));
  ASSERT_EQ(lines.size(), MoveBuffer(g.pos).size() + 1u);
  EXPECT_EQ(lines[0], "e2e3: 5");
  EXPECT_EQ(lines[1], "e2e4: 5");
  EXPECT_EQ(lines.back(), "\nNodes searched: " + std::to_string(total) + "\n");

  lines.clear();
  EXPECT_EQ(perft(g.pos, 1, [&](const std::string& line) { lines.push_back(line); }), 6u);
  EXPECT_EQ(lines[0], "e2e3: 1");
}

}  // namespace

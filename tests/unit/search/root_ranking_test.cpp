// Root move ranking: the rank and score rules on their own, then both rankers
// on real tables, with the fifty-move rule on and off, a repetition in the
// history and a missing DTZ file.
#include "search/root_ranking.h"

#include <deque>
#include <string>
#include <vector>

#include "../syzygy/tb_helpers.h"
#include "board/notation.h"

namespace {

constexpr Value Win = 31799;

// A position reached from a FEN by moves, owning all its records.
struct PlayedPosition {
  Position pos;
  std::deque<PositionState> states{1};
  explicit PlayedPosition(const std::string& fen, const std::vector<const char*>& moves = {}) {
    init_test_tables();
    EXPECT_TRUE(pos.set_from_fen(fen, false, &states.back(), nullptr)) << fen;
    for (const char* text : moves) {
      Move m = move_from_text(pos, text);
      EXPECT_NE(m, NoMove) << text;
      states.emplace_back();
      pos.make_move(m, states.back());
    }
  }
};

RootMoves root_moves_of(const Position& pos) {
  RootMoves moves;
  for (const ScoredMove& sm : MoveBuffer(pos)) moves.emplace_back(sm.move);
  return moves;
}

const RootMoveInfo& move_info(const RootMoves& moves, const Position& pos, const char* text) {
  Move m = move_from_text(pos, text);
  for (const RootMoveInfo& rm : moves)
    if (rm == m) return rm;
  ADD_FAILURE() << "no root move " << text;
  return moves.front();
}

class RootRanking : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_test_tables(); }
  void TearDown() override {
    testing::internal::CaptureStdout();
    tb_init("<empty>");
    testing::internal::GetCapturedStdout();
  }
  static void init_tables_in(const std::string& path) {
    testing::internal::CaptureStdout();
    tb_init(path);
    testing::internal::GetCapturedStdout();
  }
};

struct DtzCase {
  int dtz, c50;
  bool repetition;
  int rank;
  Value score_rule_on;
};

TEST_F(RootRanking, DtzRanksAndScores) {
  // With the default pawn end-game value of 213.
  ASSERT_EQ(PawnValueEg, 213);
  // clang-format off
  const DtzCase cases[] = {
    {  21,  0, false,  1000,  Win},  // a win well inside the rule
    {  21, 90, false,   889,   94},  // 89 * 213 / 200 for the slow win
    {  21,  0, true,    979,  Win},  // a repetition costs the sure rank
    {  79, 20, false,  1000,  Win},  // exactly 99 plies still wins
    {  80, 20, false,   900,  Win},  // one more: the first rank of the bound
    { 101,  0, false,   899,  105},  // a cursed win: 99 * 213 / 200
    { 198,  0, false,   802,    3},  // the edge never drops below 3
    {   0, 50, false,     0,    0},
    {  -5,  0, false, -1000, -Win},
    { -49,  1, false, -1000, -Win},  // 2 * 49 + 1 = 99 is still a sure loss
    { -50,  0, false,  -950, -Win},
    {-101,  0, false,  -899, -105},  // a blessed loss, rounded toward zero
    {-150, 60, false,  -790,   -3},
  };
  // clang-format on
  for (const DtzCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "dtz " << c.dtz << " c50 " << c.c50);
    int rank = tb_dtz_rank(c.dtz, c.c50, c.repetition);
    EXPECT_EQ(rank, c.rank);
    EXPECT_EQ(tb_dtz_score(rank, true), c.score_rule_on);
    // Without the rule only the sign of the rank matters, and a loss is a
    // sure loss however slow.
    EXPECT_EQ(tb_dtz_score(rank, false), rank > 0 ? Win : rank < 0 ? -Win : 0);
  }
}

TEST_F(RootRanking, WdlRanksAndScores) {
  struct Case {
    int wdl, rank;
    Value on, off;
  } cases[] = {{-2, -1000, -Win, -Win},
               {-1, -899, -2, -Win},
               {0, 0, 0, 0},
               {1, 899, 2, Win},
               {2, 1000, Win, Win}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wdl);
    int rank = 0;
    Value score = 0;
    tb_wdl_rank(c.wdl, true, rank, score);
    EXPECT_EQ(rank, c.rank);
    EXPECT_EQ(score, c.on);
    tb_wdl_rank(c.wdl, false, rank, score);
    EXPECT_EQ(rank, c.rank);
    EXPECT_EQ(score, c.off);
  }
}

// Rook to d5 leaves black lost in 20 plies, so the move's distance is 21.
constexpr const char* RookFen = "3R4/8/k7/8/8/5K2/8/8 w - - %d 1";

std::string rook_fen(int c50) {
  char text[64];
  std::snprintf(text, sizeof text, RookFen, c50);
  return text;
}

TEST_F(RootRanking, DtzRankerOnRealTables) {
  REQUIRE_TABLES();
  init_tables_in(syzygy_data_dir());
  struct Case {
    int c50;
    bool rule;
    int rank;
    Value score;
  } cases[] = {{0, true, 1000, Win}, {90, true, 889, 94}, {90, false, 889, Win}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "c50 " << c.c50 << " rule " << c.rule);
    PlayedPosition p(rook_fen(c.c50));
    const std::string before = p.pos.fen();
    const Key key = p.pos.key();
    RootMoves moves = root_moves_of(p.pos);
    ASSERT_TRUE(tb_rank_root_dtz(p.pos, moves, c.rule));
    EXPECT_EQ(p.pos.fen(), before);
    EXPECT_EQ(p.pos.key(), key);
    const RootMoveInfo& rm = move_info(moves, p.pos, "d8d5");
    EXPECT_EQ(rm.tb_rank, c.rank);
    EXPECT_EQ(rm.tb_score, c.score);
    // Every move keeps the win or throws the rook away; none loses.
    for (const RootMoveInfo& other : moves) EXPECT_GE(other.tb_rank, 0);
  }
}

// The DTZ rank of a winning move: 1000 for a sure win, less the distance
// and the plies played once the history holds a repetition.
TEST_F(RootRanking, DtzRanksOfWinningMoves) {
  REQUIRE_TABLES();
  init_tables_in(syzygy_data_dir());
  struct Case {
    const char* why;
    std::string fen;
    std::vector<const char*> played;
    const char* move;
    int rank;
  } cases[] = {
      // The kings step out and back: the position repeats, four plies played.
      {"a repetition in the history costs the sure rank",
       rook_fen(0),
       {"f3e3", "a6a7", "e3f3", "a7a6"},
       "d8d5",
       1000 - (21 + 4)},
      // Queen takes the knight: king and queen against a bare king.
      {"a capture into a lost position is a sure win",
       "4k3/8/8/8/8/8/1n6/Q3K3 w - - 60 1",
       {},
       "a1b2",
       1000},
      // Qf1-f8 mates; with 98 plies on the clock only a one-ply distance
      // keeps the sure rank (1 + 98 <= 99).
      {"a mating move counts as one ply", "7k/8/6K1/8/8/8/8/5Q2 w - - 98 1", {}, "f1f8", 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    PlayedPosition p(c.fen, c.played);
    ASSERT_EQ(p.pos.has_any_repetition(), !c.played.empty());
    RootMoves moves = root_moves_of(p.pos);
    ASSERT_TRUE(tb_rank_root_dtz(p.pos, moves, true));
    EXPECT_EQ(move_info(moves, p.pos, c.move).tb_rank, c.rank);
    EXPECT_EQ(move_info(moves, p.pos, c.move).tb_score, Win);
  }
}

TEST_F(RootRanking, MissingDtzFileFallsBackToWdl) {
  REQUIRE_TABLES();
  ScratchDir dir("root-ranking");
  dir.link("KRvK.rtbw");
  init_tables_in(dir.str());
  PlayedPosition p("3R4/8/2k5/8/8/5K2/8/8 w - - 0 1");
  const std::string before = p.pos.fen();
  RootMoves moves = root_moves_of(p.pos);
  EXPECT_FALSE(tb_rank_root_dtz(p.pos, moves, true));
  EXPECT_EQ(p.pos.fen(), before);

  for (RootMoveInfo& rm : moves) rm.tb_rank = rm.tb_score = 0;
  ASSERT_TRUE(tb_rank_root_wdl(p.pos, moves, true));
  EXPECT_EQ(p.pos.fen(), before);
  int wins = 0;
  for (const RootMoveInfo& rm : moves) {
    // A rook move next to the black king loses the rook: a draw.
    EXPECT_TRUE(rm.tb_rank == 1000 || rm.tb_rank == 0) << rm.tb_rank;
    EXPECT_EQ(rm.tb_score, rm.tb_rank == 1000 ? Win : 0);
    wins += rm.tb_rank == 1000;
  }
  EXPECT_GT(wins, 0);
  // The rook offered to the king draws.
  EXPECT_EQ(move_info(moves, p.pos, "d8d7").tb_rank, 0);
  EXPECT_EQ(move_info(moves, p.pos, "d8a8").tb_rank, 1000);
}

}  // namespace

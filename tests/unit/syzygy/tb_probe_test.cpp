// Probes against the real 3- and 4-piece tables. With no other engine to
// compare with, the values are checked against each other: a position's WDL
// and DTZ must follow from those of its children, and a few positions have
// values known by hand.
#include <sstream>
#include <thread>

#include "syzygy/tb_decoder.h"
#include "syzygy/tb_registry.h"
#include "tb_helpers.h"

namespace {

class TBProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    init_test_tables();
    if (syzygy_data_present()) {
      testing::internal::CaptureStdout();
      tb_init(syzygy_data_dir());
      found_line = testing::internal::GetCapturedStdout();
    }
  }
  static void TearDownTestSuite() { tb_init("<empty>"); }
  void SetUp() override { REQUIRE_TABLES(); }
  static std::string found_line;
};
std::string TBProbe::found_line;

struct Probed {
  int wdl, dtz;
  ProbeState wdl_state, dtz_state;
};

Probed probe(Position& pos) {
  Probed p;
  p.wdl = tb_query_wdl(pos, &p.wdl_state);
  p.dtz = tb_query_dtz(pos, &p.dtz_state);
  return p;
}

TEST_F(TBProbe, RegistersAllSmallTables) {
  EXPECT_EQ(found_line, "info string Found 35 tablebases\n");
  EXPECT_EQ(tb_largest_table, 4);
}

struct KnownCase {
  const char* fen;
  int wdl;
  ProbeState wdl_state;
  int dtz;
  ProbeState dtz_state;
};

TEST_F(TBProbe, HandKnownPositions) {
  // clang-format off
  const KnownCase cases[] = {
    // KQvK, queen side to move, far from mate: a win.
    {"8/8/8/3k4/8/8/8/Q3K3 w - - 0 1", 2, ProbeSuccess, 0, ProbeSuccess},
    // The same material with the queen black: the mirror key finds the table.
    {"q3k3/8/8/8/3K4/8/8/8 b - - 0 1", 2, ProbeSuccess, 0, ProbeSuccess},
    // Mate in one: DTZ 1.
    {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1", 2, ProbeSuccess, 1, ProbeSuccess},
    // Mated: a loss, DTZ -1.
    {"5Q1k/8/6K1/8/8/8/8/8 b - - 0 1", -2, ProbeSuccess, -1, ProbeSuccess},
    // Knight alone cannot win.
    {"8/8/8/3k4/8/8/2N5/4K3 w - - 0 1", 0, ProbeSuccess, 0, ProbeSuccess},
    // Two bare kings: draw, without any table.
    {"8/8/8/3k4/8/8/8/4K3 w - - 0 1", 0, ProbeSuccess, 0, ProbeSuccess},
    // The only legal move takes the rook: a draw found by search alone.
    {"8/8/8/8/8/7k/1r6/K7 w - - 0 1", 0, ProbeZeroingBestMove, 0, ProbeZeroingBestMove},
    // Promotion wins at once: the best move zeroes the counter.
    {"8/4P3/8/8/8/8/8/k5K1 w - - 0 1", 2, ProbeSuccess, 1, ProbeZeroingBestMove},
    // Black takes the hanging queen: the capture is the draw.
    {"8/8/8/8/8/8/1Qk5/7K b - - 0 1", 0, ProbeSuccess, 0, ProbeZeroingBestMove},
  };
  // clang-format on
  for (const KnownCase& c : cases) {
    SCOPED_TRACE(c.fen);
    TBPosition p(c.fen);
    ASSERT_TRUE(p.ok);
    Probed r = probe(p.pos);
    EXPECT_EQ(r.wdl, c.wdl);
    EXPECT_EQ(r.wdl_state, c.wdl_state);
    if (c.dtz) {
      EXPECT_EQ(r.dtz, c.dtz);
    } else {
      EXPECT_EQ(r.dtz == 0, c.wdl == 0);
    }
    if (c.dtz || c.wdl == 0) {
      EXPECT_EQ(r.dtz_state == ProbeFailed, false);
    }
    EXPECT_EQ(p.pos.fen(), TBPosition(c.fen).pos.fen()) << "probe changed the position";
  }
}

TEST_F(TBProbe, RookAgainstRookIsMostlyDrawn) {
  SmallRandom rng(7);
  int draws = 0, total = 0;
  for (int i = 0; i < 300; ++i) {
    std::string fen = random_fen("KRvKR", false, i & 1, rng);
    if (fen.empty()) continue;
    TBPosition p(fen);
    ProbeState st;
    int wdl = tb_query_wdl(p.pos, &st);
    ASSERT_NE(st, ProbeFailed) << fen;
    draws += wdl == 0;
    ++total;
  }
  EXPECT_GT(total, 250);
  EXPECT_GT(draws * 10, total * 7);
}

// Ground truth by consistency. For a winning position the DTZ is one more
// than the shortest of the losing children's distances (or 1 for a zeroing
// win); for a lost one, one more than the longest. Tables that store
// distances in moves may report one ply too few, so one ply of slack.
struct Expectation {
  int best_sign = -2;     // best of -sign(child WDL) over the moves
  bool win_by_2 = false;  // a move reaches a child lost outright
  int best_win_dtz = 1 << 20;
  int worst_loss_dtz = 0;
};

struct Tally {
  int decided = 0, exact = 0, opponent_side = 0;
};

void expect_consistent(Position& pos, const std::string& fen, Tally& tally) {
  SCOPED_TRACE(fen);
  Probed r = probe(pos);
  ASSERT_NE(r.wdl_state, ProbeFailed);
  ASSERT_NE(r.dtz_state, ProbeFailed);
  EXPECT_EQ((r.dtz > 0) - (r.dtz < 0), (r.wdl > 0) - (r.wdl < 0)) << "dtz " << r.dtz;
  if (r.wdl == 1 || r.wdl == -1) {
    EXPECT_GT(std::abs(r.dtz), 100);
  }
  if (r.wdl == 2 || r.wdl == -2) {
    EXPECT_LE(std::abs(r.dtz), 101);
  }

  Expectation e;
  int moves = 0;
  for_each_child(pos, [&](Move, bool zeroing) {
    ++moves;
    ProbeState st;
    int w = -tb_query_wdl(pos, &st);
    ASSERT_NE(st, ProbeFailed);
    e.best_sign = std::max(e.best_sign, (w > 0) - (w < 0));
    if (w == 2) e.win_by_2 = true;
    if (w > 0) {
      int d = zeroing ? (w == 2 ? 1 : 101) : -tb_query_dtz(pos, &st) + 1;
      e.best_win_dtz = std::min(e.best_win_dtz, d);
    } else if (w < 0) {
      int d = zeroing ? (w == -2 ? 1 : 101) : tb_query_dtz(pos, &st) + 1;
      e.worst_loss_dtz = std::max(e.worst_loss_dtz, d);
    }
  });
  if (moves == 0) {
    EXPECT_LE(r.wdl, 0);
    return;
  }
  EXPECT_EQ((r.wdl > 0) - (r.wdl < 0), e.best_sign);
  if (r.wdl == 2) {
    EXPECT_TRUE(e.win_by_2);
  }
  if (r.wdl > 0) {
    EXPECT_NEAR(r.dtz, e.best_win_dtz, 1);
    tally.exact += r.dtz == e.best_win_dtz;
    ++tally.decided;
  }
  if (r.wdl < 0) {
    EXPECT_NEAR(-r.dtz, e.worst_loss_dtz, 1);
    tally.exact += -r.dtz == e.worst_loss_dtz;
    ++tally.decided;
  }

  const TBRegistrySlot* slot = tb_lookup(pos.material_key());
  ASSERT_TRUE(slot);
  if (r.wdl && r.dtz_state == ProbeSuccess && tb_table_ready(*slot->dtz)) {
    ProbeState st = ProbeSuccess;
    probe_table_value(*slot->dtz, pos, r.wdl, &st);
    tally.opponent_side += st == ProbeOpponentSide;
  }
}

class TBConsistency : public TBProbe, public ::testing::WithParamInterface<std::string> {};

TEST_P(TBConsistency, ValuesFollowFromChildren) {
  const std::string config = GetParam();
  SmallRandom rng(std::hash<std::string>()(config));
  int checked = 0;
  Tally tally;
  for (int i = 0; i < 160; ++i) {
    bool swapped = i % 4 >= 2;  // the weaker side as white
    std::string fen = random_fen(config, swapped, i & 1, rng);
    if (fen.empty()) continue;
    TBPosition p(fen);
    ASSERT_TRUE(p.ok);
    expect_consistent(p.pos, fen, tally);
    if (HasFatalFailure()) return;
    ++checked;
  }
  EXPECT_GT(checked, 150);
  RecordProperty("exact_distances", tally.exact);
  RecordProperty("opponent_side", tally.opponent_side);
}

// Fresh tables probed from several threads at once: the first probes race
// for the set-up, and every thread must read the same values.
TEST_F(TBProbe, ConcurrentFirstProbesAgree) {
  std::vector<std::string> fens;
  SmallRandom rng(11);
  for (const std::string& config : small_configurations())
    for (int i = 0; i < 4; ++i) {
      std::string fen = random_fen(config, i & 2, i & 1, rng);
      if (!fen.empty()) fens.push_back(fen);
    }
  auto probe_all = [&](std::vector<int>& out) {
    for (const std::string& fen : fens) {
      TBPosition p(fen);
      ProbeState s1, s2;
      out.push_back(tb_query_wdl(p.pos, &s1) * 1000 + tb_query_dtz(p.pos, &s2));
      out.push_back(s1 * 10 + s2);
    }
  };
  testing::internal::CaptureStdout();
  tb_init(syzygy_data_dir());
  testing::internal::GetCapturedStdout();
  std::vector<int> results[4];
  std::vector<std::thread> threads;
  for (std::vector<int>& r : results) threads.emplace_back(probe_all, std::ref(r));
  for (std::thread& t : threads) t.join();
  std::vector<int> alone;
  probe_all(alone);
  for (const std::vector<int>& r : results) EXPECT_EQ(r, alone);
}

// En-passant rights are not in the tables; the capture is found by search.
TEST_F(TBProbe, EnPassantPositionsFollowFromChildren) {
  const char* fens[] = {
      "8/8/8/3pP3/8/8/8/k6K w - d6 0 1",  "8/8/8/8/4pP2/8/8/K6k b - f3 0 1",
      "8/8/8/2Pp4/8/8/k7/7K w - d6 0 1",  "k7/8/8/8/1pP5/8/8/7K b - c3 0 1",
      "8/8/1k6/5pP1/8/8/8/K7 w - f6 0 1", "8/8/8/8/6Pp/8/k7/4K3 b - g3 0 1",
  };
  Tally tally;
  for (const char* fen : fens) {
    TBPosition p(fen);
    ASSERT_TRUE(p.ok) << fen;
    ASSERT_NE(p.pos.en_passant_square(), NoSquare) << fen;
    expect_consistent(p.pos, fen, tally);
    // The right to take adds a move, so it can only help the side to move.
    std::string plain = p.pos.fen();
    const size_t square = plain.find(' ', plain.find(' ', plain.find(' ') + 1) + 1) + 1;
    plain[square] = '-';
    plain.erase(square + 1, 1);
    TBPosition q(plain);
    ProbeState s1, s2;
    EXPECT_GE(tb_query_wdl(p.pos, &s1), tb_query_wdl(q.pos, &s2)) << fen;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSmall, TBConsistency, ::testing::ValuesIn(small_configurations()),
                         [](const auto& info) { return info.param; });

}  // namespace

// The search driver's own arithmetic: time budgets, the iteration stop rule,
// the depths helpers leave out, the skill choice, the thread vote and the
// "info" lines of the lines searched so far.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/notation.h"
#include "platform/clock.h"
#include "search/iterative_deepening.h"
#include "search/main_thread.h"
#include "search/search_report.h"
#include "search/thread.h"
#include "search/time_manager.h"
#include "uci/go.h"
#include "uci/options.h"
#include "uci/startup.h"

namespace {

struct Budget {
  int64_t planned;
  int64_t ceiling;
};

// The options as a search would see them: read when it is launched.
Budget plan(SearchLimits limits, Color us = White, int ply = 0) {
  int64_t node_budget = 0;
  TimeManager t = plan_time(limits, us, ply, search_settings_from_options(), node_budget);
  return {t.planned_time, t.time_ceiling};
}

SearchLimits clock_limits(int64_t time, int64_t inc = 0, int moves_to_go = 0) {
  SearchLimits limits;
  limits.time[White] = time;
  limits.inc[White] = inc;
  limits.moves_to_go = moves_to_go;
  return limits;
}

class TimePlan : public testing::Test {
 protected:
  void SetUp() override { init_options(); }
  void TearDown() override { init_options(); }
};

}  // namespace

TEST_F(TimePlan, BudgetsFromTheClock) {
  // Expected values worked out separately from the weights of the plies.
  struct Case {
    int64_t time, inc;
    int moves_to_go, ply;
    Budget expected;
  };
  const Case cases[] = {
      {60000, 1000, 0, 20, {2092, 13078}},
      {300000, 0, 40, 80, {13362, 75128}},
      // One move to go: both get the whole time beyond the overhead.
      {10000, 0, 1, 0, {20 + 10000 - 3 * 400, 20 + 10000 - 3 * 400}},
  };
  for (const Case& c : cases) {
    Budget b = plan(clock_limits(c.time, c.inc, c.moves_to_go), White, c.ply);
    EXPECT_EQ(b.planned, c.expected.planned) << c.time << " " << c.moves_to_go;
    EXPECT_EQ(b.ceiling, c.expected.ceiling) << c.time << " " << c.moves_to_go;
  }
}

// The plan sums the later moves' weights once over the horizons; each budget
// must still be, to the millisecond, the least time_share over them.
TEST_F(TimePlan, BudgetsAreTheLeastShareOverTheHorizons) {
  struct Case {
    int64_t time, inc;
    int moves_to_go, ply;
  };
  const Case cases[] = {{60000, 1000, 0, 20}, {300000, 0, 40, 80},  {7000, 70, 0, 0},
                        {3600000, 0, 0, 133}, {12345, 300, 17, 61}, {900, 0, 3, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    int64_t planned = c.time, ceiling = c.time;
    int horizon = c.moves_to_go ? c.moves_to_go : 50;
    for (int h = 1; h <= horizon; ++h) {
      int64_t left = std::max<int64_t>(c.time + c.inc * (h - 1) - 400 * (2 + std::min(h, 40)), 0);
      planned = std::min(planned, 20 + time_share(left, h, c.ply, 84, 1.0, 0.0));
      ceiling = std::min(ceiling, 20 + time_share(left, h, c.ply, 84, 7.3, 0.34));
    }
    Budget b = plan(clock_limits(c.time, c.inc, c.moves_to_go), White, c.ply);
    EXPECT_EQ(b.planned, planned);
    EXPECT_EQ(b.ceiling, ceiling);
  }
}

TEST_F(TimePlan, OverheadBeyondTheClockLeavesTheMinimum) {
  Budget b = plan(clock_limits(1000));
  EXPECT_EQ(b.planned, 20);
  EXPECT_EQ(b.ceiling, 20);
  set_option("Minimum Thinking Time", "150");
  b = plan(clock_limits(1000));
  EXPECT_EQ(b.planned, 150);
  EXPECT_EQ(b.ceiling, 150);
}

TEST_F(TimePlan, MovesToGoBeyondFiftyCountsAsFifty) {
  Budget fifty = plan(clock_limits(90000, 0, 50));
  for (int moves_to_go : {0, 51, 500, -3}) {
    Budget b = plan(clock_limits(90000, 0, moves_to_go));
    EXPECT_EQ(b.planned, fifty.planned) << moves_to_go;
    EXPECT_EQ(b.ceiling, fifty.ceiling) << moves_to_go;
  }
  EXPECT_NE(plan(clock_limits(90000, 0, 49)).planned, fifty.planned);
}

TEST_F(TimePlan, PonderAddsAQuarterToTheOptimum) {
  Budget plain = plan(clock_limits(60000, 1000), White, 30);
  set_option("Ponder", "true");
  Budget pondering = plan(clock_limits(60000, 1000), White, 30);
  EXPECT_EQ(pondering.planned, plain.planned + plain.planned / 4);
  EXPECT_EQ(pondering.ceiling, plain.ceiling);
}

TEST_F(TimePlan, BlackPlansOnItsOwnClock) {
  SearchLimits limits;
  limits.time[White] = 1000;
  limits.time[Black] = 60000;
  limits.inc[Black] = 1000;
  EXPECT_EQ(plan(limits, Black, 21).ceiling, plan(clock_limits(60000, 1000), White, 21).ceiling);
}

TEST_F(TimePlan, NodesTimeCountsNodesAndKeepsTheBudget) {
  set_option("nodestime", "1000");
  const SearchSettings settings = search_settings_from_options();
  SearchLimits limits = clock_limits(2000, 50);
  int64_t node_budget = 0;
  plan_time(limits, White, 0, settings, node_budget);
  EXPECT_EQ(node_budget, 2000000);
  EXPECT_EQ(limits.time[White], 2000000);
  EXPECT_EQ(limits.inc[White], 50000);
  EXPECT_EQ(limits.nodes_per_ms, 1000);

  // The next move plans from what is left of the budget, not from the clock.
  node_budget = 1500000;
  limits = clock_limits(1, 50);
  plan_time(limits, White, 2, settings, node_budget);
  EXPECT_EQ(limits.time[White], 1500000);
}

TEST(TimeShare, WeightsNeverVanish) {
  EXPECT_GT(ply_weight(100000), 0.0);
  EXPECT_EQ(time_share(5000, 1, 10, 84, 7.3, 0.34), 5000);
  EXPECT_EQ(time_share(0, 50, 10, 84, 1, 0), 0);
}

TEST(IterationRule, StopsOnOneMoveOrWhenTheTimeIsUsed) {
  const IterationClock unsettled{.previous_score = InfiniteValue - 1,
                                 .best_value = 0,
                                 .completed_depth = 12,
                                 .last_best_move_depth = 10,
                                 .previous_time_reduction = 1.0,
                                 .best_move_changes = 0.0,
                                 .root_move_count = 20,
                                 .elapsed = 100,
                                 .planned_time = 1000};
  IterationClock clock = unsettled;
  double reduction = 0;
  EXPECT_FALSE(iteration_time_is_up(clock, reduction));
  EXPECT_EQ(reduction, 1.0);
  clock.root_move_count = 1;
  EXPECT_TRUE(iteration_time_is_up(clock, reduction));

  // A steady score (falling eval 306/581) and a best move settled for more
  // than ten iterations shrink the budget below the planned time.
  const IterationClock steady{.previous_score = 50,
                              .best_value = 50,
                              .completed_depth = 25,
                              .last_best_move_depth = 14,
                              .previous_time_reduction = 1.0,
                              .best_move_changes = 0.0,
                              .root_move_count = 20,
                              .elapsed = 300,
                              .planned_time = 1000};
  clock = steady;
  EXPECT_TRUE(iteration_time_is_up(clock, reduction));
  EXPECT_EQ(reduction, 1.95);
  clock.last_best_move_depth = 15;
  EXPECT_FALSE(iteration_time_is_up(clock, reduction));
  EXPECT_EQ(reduction, 1.0);
  // Changes of the best move stretch it.
  clock = steady;
  clock.best_move_changes = 2.0;
  clock.elapsed = 700;
  EXPECT_FALSE(iteration_time_is_up(clock, reduction));
}

TEST(HelperDepths, SkippingTable) {
  struct Case {
    size_t index;
    Depth depth;
    bool skipped;
  };
  const Case cases[] = {
      {0, 1, false}, {0, 2, false}, {1, 1, true},   {1, 2, false},  {1, 7, true},
      {21, 7, true}, {2, 1, false}, {2, 2, true},   {3, 1, false},  {3, 2, true},
      {3, 3, true},  {3, 4, false}, {20, 1, false}, {20, 4, false}, {20, 5, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(helper_skips_depth(c.index, c.depth), c.skipped) << c.index << " " << c.depth;
}

TEST(Skill, GeneratorSequence) {
  SkillRandom random{1};
  const uint32_t expected[] = {2305613085u, 3766052125u, 3950190423u, 3139109277u};
  for (uint32_t e : expected) EXPECT_EQ(random.next(), e);
}

TEST(Skill, ChoiceDependsOnTheLevel) {
  init_options();
  RootMoves moves;
  for (Value s : {300, 280, 250, -700}) {
    moves.emplace_back(Move(moves.size() + 100));
    moves.back().score = s;
  }
  // Equal scores give the last move; a large gap is never bridged at level
  // 19, while level 0 sometimes prefers a weaker move.
  RootMoves equal = moves;
  for (RootMoveInfo& m : equal) m.score = 10;
  SkillRandom random{12345};
  EXPECT_EQ(skill_choice(equal, 4, 0, random), 3u);

  int weaker_choices = 0;
  for (int i = 0; i < 200; ++i) {
    EXPECT_NE(skill_choice(moves, 4, 19, random), 3u);
    weaker_choices += skill_choice(moves, 4, 0, random) != 0;
  }
  EXPECT_GT(weaker_choices, 0);
  EXPECT_LT(weaker_choices, 200);
}

TEST(Vote, ElectsTheMoveWithTheMostWeight) {
  const Move a = 100, b = 200, c = 300;
  VoteBallot alone[] = {{a, 10, 8}};
  EXPECT_EQ(elect_thread(alone, 1), 0u);

  // Two helpers agreeing outweigh the main thread on equal terms.
  VoteBallot agreeing[] = {{a, 10, 10}, {b, 10, 10}, {b, 10, 10}};
  EXPECT_EQ(elect_thread(agreeing, 3), 1u);

  // Equal tallies keep the main thread.
  VoteBallot tied[] = {{a, 10, 10}, {b, 10, 10}};
  EXPECT_EQ(elect_thread(tied, 2), 0u);

  // (score - min + 1)^2 x depth + 200: 1 x 10 + 200 against 4 x 6 + 200.
  VoteBallot deeper[] = {{a, 0, 10}, {c, 1, 6}};
  EXPECT_EQ(elect_thread(deeper, 2), 1u);
  VoteBallot shallow[] = {{a, 0, 30}, {c, 1, 6}};
  EXPECT_EQ(elect_thread(shallow, 2), 0u);
}

namespace {

// A root list as a thread leaves it in the middle of an iteration, reported
// without a search: the report reads only the list and the counters.
struct ReportHarness {
  std::unique_ptr<Thread> thread = std::make_unique<Thread>(0, CacheOwnerOnly{});
  std::deque<PositionState> states{1};
  SearchSettings saved_settings = Request.settings;
  bool saved_ranked = Request.tablebases.root_ranked;

  ReportHarness() {
    static bool tables = [] {
      init_options();
      init_tables();
      return true;
    }();
    (void)tables;
    Position& pos = thread->root_pos;
    EXPECT_TRUE(pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                                 &states.front(), thread.get()));
    struct Line {
      const char* move;
      Value score, previous;
    };
    // Searched, searched, and one not yet searched in this iteration.
    for (Line l : {Line{"e2e4", 40, 25}, Line{"d2d4", 10, 12}, Line{"g1f3", -InfiniteValue, 5}}) {
      thread->root_moves.emplace_back(move_from_text(pos, l.move));
      RootMoveInfo& m = thread->root_moves.back();
      m.score = l.score;
      m.previous_score = l.previous;
      m.sel_depth = 9;
      m.tb_score = 7;
    }
    thread->root_moves[0].pv.push_back(encode_move(SqE7, SqE5));
    thread->pv_index = 1;
    Request.settings.multi_pv = 3;
    Request.time.start_time = now_ms();
  }
  ~ReportHarness() {
    Request.settings = saved_settings;
    Request.tablebases.root_ranked = saved_ranked;
  }

  // Each line up to its node count, and its tbhits figure and line.
  std::vector<std::string> report(Depth depth, Value alpha, Value beta) {
    std::istringstream text(pv_info_line(thread->root_pos, depth, alpha, beta));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      size_t nodes = line.find(" nodes ");
      size_t tbhits = line.find(" tbhits ");
      size_t time = line.find(" time ");
      size_t pv = line.find(" pv ");
      EXPECT_TRUE(nodes != std::string::npos && tbhits != std::string::npos &&
                  time != std::string::npos && pv != std::string::npos)
          << line;
      if (pv == std::string::npos) continue;
      lines.push_back(line.substr(0, nodes) + " |" + line.substr(tbhits, time - tbhits) + " |" +
                      line.substr(pv));
    }
    return lines;
  }
};

std::string head(Depth depth, int line, Value v) {
  return "info depth " + std::to_string(depth) + " seldepth 9 multipv " + std::to_string(line) +
         " score " + score_to_text(v);
}

}  // namespace

TEST(InfoLines, UpdatedAndWaitingLines) {
  ReportHarness h;
  Request.tablebases.root_ranked = false;
  // The pv-index line carries the bound; the waiting line shows the
  // previous iteration's depth and score.
  std::vector<std::string> lines = h.report(6, 10, 30);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], head(6, 1, 40) + " | tbhits 0 | pv e2e4 e7e5");
  EXPECT_EQ(lines[1], head(6, 2, 10) + " upperbound | tbhits 0 | pv d2d4");
  EXPECT_EQ(lines[2], head(5, 3, 5) + " | tbhits 0 | pv g1f3");
  EXPECT_EQ(h.report(6, -20, 10)[1], head(6, 2, 10) + " lowerbound | tbhits 0 | pv d2d4");

  // At depth 1 a line not searched yet is left out.
  EXPECT_EQ(h.report(1, -InfiniteValue, InfiniteValue).size(), 2u);
  // Lines beyond the pv index count as waiting, whatever their score says.
  h.thread->pv_index = 0;
  EXPECT_EQ(h.report(4, -InfiniteValue, InfiniteValue)[1],
            head(3, 2, 12) + " | tbhits 0 | pv d2d4");
  // "MultiPV" decides how many lines are shown, not how many were searched.
  Request.settings.multi_pv = 1;
  EXPECT_EQ(h.report(4, -InfiniteValue, InfiniteValue).size(), 1u);
}

TEST(InfoLines, RankedRootShowsTablebaseScores) {
  ReportHarness h;
  Request.tablebases.root_ranked = true;
  h.thread->root_moves[0].score = MateValue - 5;
  // Mate scores stay; the others give way to the ranking's score and lose
  // their bound; every root move counts as a tablebase hit.
  std::vector<std::string> lines = h.report(6, 10, 30);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], head(6, 1, MateValue - 5) + " | tbhits 3 | pv e2e4 e7e5");
  EXPECT_EQ(lines[1], head(6, 2, 7) + " | tbhits 3 | pv d2d4");
  EXPECT_EQ(lines[2], head(5, 3, 7) + " | tbhits 3 | pv g1f3");
}

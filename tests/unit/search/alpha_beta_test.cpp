// The node search: its tables, the values of finished positions, and a few
// searches through the engine that must find what any search finds.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/evaluate.h"
#include "search/search_rules.h"
#include "search/search_tables.h"
#include "search/search_types.h"
#include "search/statistics.h"
#include "search/thread.h"
#include "search/thread_pool.h"
#include "search/tune.h"
#include "tt/transposition_table.h"
#include "uci/identity.h"
#include "uci/options.h"
#include "uci/startup.h"
#include "uci/uci_loop.h"

namespace {

// The whole engine once, with one search thread.
void start_engine() {
  static bool done = [] {
    testing::internal::CaptureStdout();
    initialise_engine();
    set_option("Threads", "1");
    testing::internal::GetCapturedStdout();
    return true;
  }();
  (void)done;
}

// One node searched directly, off the root, by a cache-only thread of its
// own; index 0 as the command loop's, which must not pass for the main thread.
struct NodeHarness {
  std::unique_ptr<Thread> thread = std::make_unique<Thread>(0, CacheOwnerOnly{});
  std::deque<PositionState> states{1};
  Position pos;
  SearchStackEntry stack[StackSize] = {};
  Move pv[SearchPlyLimit + 1] = {};
  SearchStackEntry* ss = stack + StackLeadingEntries;

  explicit NodeHarness(const std::string& fen) {
    start_engine();
    // A search left before this one (another test's) ends with the stop flag
    // set; a node that sees it returns at once.
    Threads.stop_flag = false;
    TT.clear();
    thread->clear_histories();
    EXPECT_TRUE(pos.set_from_fen(fen, false, &states.front(), thread.get()));
    for (SearchStackEntry* e = stack; e <= ss; ++e)
      e->continuation_history = &thread->continuation_history[NoPiece][SqA1];
    ss->pv = pv;
    ss->ply = 1;
  }
  Value search(Value alpha, Value beta, Depth depth) {
    return alpha_beta<NonPV>(pos, ss, alpha, beta, depth, false);
  }
};

// Search-wide switches and tuned parameters changed for one test only.
struct SwitchesRestorer {
  SearchSwitches saved = Request.switches;
  int null_depth = NullReductionDepth, null_pawn = NullReductionPawnValue;
  ~SwitchesRestorer() {
    Request.switches = saved;
    NullReductionDepth = null_depth;
    NullReductionPawnValue = null_pawn;
  }
};

// "go depth" through the command loop; the main thread's best line after it.
RootMoveInfo search_to_depth(const std::string& fen, int depth) {
  start_engine();
  CommandLoop loop;
  start_command_loop(loop);
  testing::internal::CaptureStdout();
  execute_command(loop, "ucinewgame");
  execute_command(loop, "position fen " + fen);
  execute_command(loop, "go depth " + std::to_string(depth));
  main_thread()->wait_until_idle();
  testing::internal::GetCapturedStdout();
  return main_thread()->root_moves.at(0);
}

}  // namespace

TEST(SearchTables, ReductionsGrowWithTheLogarithm) {
  start_engine();
  EXPECT_EQ(ReductionTable[0], 0);
  EXPECT_EQ(ReductionTable[1], 0);
  EXPECT_EQ(ReductionTable[2], 508);
  EXPECT_EQ(ReductionTable[63], 3038);
}

TEST(SearchTables, HistoryBonusEndsAfterDepthSeventeen) {
  EXPECT_EQ(history_bonus(1), 33);
  EXPECT_EQ(history_bonus(17), 10593);
  EXPECT_EQ(history_bonus(18), 0);
}

TEST(AlphaBeta, CheckmateIsMatedInPly) {
  NodeHarness node("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(node.search(-1, 0, 3), mated_in(1));
}

// Stalemate is 0 and is stored as a bound on the side of the window it fell.
TEST(AlphaBeta, StalemateIsZeroWithTheBoundOfTheWindow) {
  struct Case {
    Value alpha, beta;
    Bound bound;
  } cases[] = {{-1, 0, BoundLower}, {0, 1, BoundUpper}};
  for (const Case& c : cases) {
    NodeHarness node("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    EXPECT_EQ(node.search(c.alpha, c.beta, 2), 0);
    bool found = false;
    HashEntry* entry = TT.probe(node.pos.key(), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry->bound(), c.bound);
    EXPECT_EQ(entry->value(), 0);
    EXPECT_EQ(entry->depth(), 2);
  }
}

TEST(AlphaBeta, FindsMateInTwo) {
  // 1. Ra8+ Rb8 2. Rxb8#
  RootMoveInfo best = search_to_depth("6k1/5ppp/8/8/8/8/1r3PPP/RR4K1 w - - 0 1", 6);
  EXPECT_EQ(best.score, mate_in(3));
  ASSERT_GE(best.pv.size(), 3u);
  EXPECT_EQ(move_to_text(best.pv[0], false), "a1a8");
}

TEST(AlphaBeta, PlaysTheOnlyWinningCapture) {
  // The queen on d5 hangs; everything else is about even.
  RootMoveInfo best = search_to_depth("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", 6);
  EXPECT_EQ(move_to_text(best.pv[0], false), "d1d5");
  EXPECT_GT(best.score, 1500);
}

// A queen up, quiet: far from the known-win range and without captures.
constexpr const char* QueenUpFen = "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Razoring hands a hopeless node at its depth to quiescence, whose entry has
// depth 0; without it the move loop stores the node's depth.
TEST(AlphaBeta, RazoringAtDepthOneFollowsItsSwitch) {
  SwitchesRestorer restore;
  for (bool on : {true, false}) {
    Request.switches.razoring = on;
    NodeHarness node(QueenUpFen);
    Value alpha = evaluate(node.pos) + RazorMargin + 1;
    node.search(alpha, alpha + 1, RazorDepth);
    bool found = false;
    HashEntry* entry = TT.probe(node.pos.key(), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(entry->depth(), on ? 0 : RazorDepth) << "razoring " << on;
  }
}

// Static futility returns the evaluation and leaves only the evaluation-only
// entry of the node; from the known-win range on the node is searched.
TEST(AlphaBeta, StaticFutilityStopsBelowTheKnownWinRange) {
  SwitchesRestorer restore;
  // A null move or ProbCut would also end the node without a stored result.
  Request.switches.null_move = Request.switches.probcut = false;
  struct Case {
    const char* fen;
    bool futile;
  } cases[] = {{QueenUpFen, true}, {"8/8/8/8/8/2k5/8/R3K3 w - - 0 1", false}};
  for (const Case& c : cases) {
    NodeHarness node(c.fen);
    (node.ss - 2)->static_eval = MateValue;  // not improving
    Value eval = evaluate(node.pos);
    ASSERT_EQ(eval < KnownWinValue, c.futile) << c.fen;
    // A node at the last depth of the rule, its margin just above beta.
    const Value margin = StaticFutilityMaxDepth * StaticFutilityMarginPerPly;
    Value result = node.search(eval - margin - 1, eval - margin, StaticFutilityMaxDepth);
    bool found = false;
    HashEntry* entry = TT.probe(node.pos.key(), found);
    ASSERT_TRUE(found);
    if (c.futile) {
      EXPECT_EQ(result, eval);
      EXPECT_EQ(entry->depth(), DepthEvalOnly);
      EXPECT_EQ(entry->bound(), BoundNone);
      EXPECT_EQ(entry->value(), NoValue);
      EXPECT_EQ(entry->eval(), eval);
    } else {
      EXPECT_EQ(entry->depth(), StaticFutilityMaxDepth) << c.fen;
    }
  }
}

// The null-move divisors are tuning options that accept 0.
TEST(AlphaBeta, NullMoveSurvivesZeroDivisors) {
  SwitchesRestorer restore;
  NullReductionDepth = 0;
  NullReductionPawnValue = 0;
  NodeHarness node(QueenUpFen);
  EXPECT_GE(node.search(-1, 0, 7), 0);
}

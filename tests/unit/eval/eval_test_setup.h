// Shared set-up of the evaluation tests: the start-up tables once per
// process, and positions with an evaluation state of their own, as a search
// thread would hold it, so that the caches and optimism apply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../startup_tables.h"
#include "board/bitboard.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "board/thread_hooks.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "uci/startup.h"

// An evaluation state (zero-filled, as a search thread's) and the hook
// record through which the positions made with it reach it.
struct OwnedEvalState {
  std::unique_ptr<EvalState> state = std::make_unique<EvalState>();
  ThreadHooks hooks;
  OwnedEvalState() { attach_eval_state(hooks, *state); }
};

// A position with its own state record and evaluation state.
struct TestPosition {
  OwnedEvalState eval;
  PositionState state{};
  Position pos;

  explicit TestPosition(const std::string& fen, bool chess960 = false) {
    init_test_tables();
    EXPECT_TRUE(pos.set_from_fen(fen, chess960, &state, &eval.hooks)) << fen;
  }
};

class EvalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_test_tables(); }
};

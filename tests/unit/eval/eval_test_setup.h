// Shared set-up of the evaluation tests: the start-up tables once per
// process, and positions that own a thread so the caches and optimism apply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../startup_tables.h"
#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "eval/piece_values.h"
#include "search/thread.h"
#include "uci/startup.h"

// A position with its own state record and thread.
struct TestPosition {
  std::unique_ptr<Thread> thread = std::make_unique<Thread>();
  PositionState state{};
  Position pos;

  explicit TestPosition(const std::string& fen, bool chess960 = false) {
    init_test_tables();
    EXPECT_TRUE(pos.set_from_fen(fen, chess960, &state, thread.get())) << fen;
  }
};

class EvalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { init_test_tables(); }
};

// Shared set-up of the evaluation tests: the start-up tables once per
// process, and positions that own a thread so the caches and optimism apply.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/bitboard.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"
#include "eval/piece_values.h"
#include "search/thread.h"
#include "uci/startup.h"

inline void ensure_eval_tables() {
  static const bool ready = [] {
    set_default_piece_values();
    init_tables();
    return true;
  }();
  (void)ready;
}

// A position with its own state record and thread.
struct TestPosition {
  std::unique_ptr<Thread> thread = std::make_unique<Thread>();
  PositionState state{};
  Position pos;

  explicit TestPosition(const std::string& fen, bool chess960 = false) {
    ensure_eval_tables();
    EXPECT_TRUE(pos.set_from_fen(fen, chess960, &state, thread.get())) << fen;
  }
};

class EvalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ensure_eval_tables(); }
};

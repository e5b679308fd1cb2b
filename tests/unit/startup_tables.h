// The start-up tables of the engine (piece values, board and evaluation
// tables), made once per test process.
#pragma once

#include "board/piece_values.h"
#include "uci/startup.h"

inline void init_test_tables() {
  static const bool ready = [] {
    set_default_piece_values();
    init_tables();
    return true;
  }();
  (void)ready;
}

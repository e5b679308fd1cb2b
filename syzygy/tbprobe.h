// Syzygy endgame tablebases: registry set-up and the WDL and DTZ probes.
#pragma once

#include <string>

#include "board/position.h"

enum ProbeState : int {
  ProbeOpponentSide = -1,  // DTZ stored for the other side to move
  ProbeFailed = 0,
  ProbeSuccess = 1,
  ProbeZeroingBestMove = 2,  // the best move zeroes the fifty-move counter
};

// Largest piece count of any registered table; 0 when none.
extern int tb_largest_table;

void tb_init(const std::string& path);
int tb_query_wdl(Position& pos, ProbeState* state);
int tb_query_dtz(Position& pos, ProbeState* state);

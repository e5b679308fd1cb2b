// Static evaluation of a position from the side to move's point of view.
#pragma once

#include <string>

#include "board/position.h"
#include "eval/kpk_bitbase.h"
#include "eval/pawns.h"

// The start-up sequence also calls init_kpk_bitbase and init_pawn_tables,
// declared by the headers above.

Value evaluate(const Position& pos);

// The term table printed by the "eval" command. Resets the optimism of the
// position's evaluation state so that the table shows the plain evaluation.
std::string trace_evaluation(const Position& pos);
// The network's lines of the "eval" command: its raw score, which network
// and kernels, and the value the search uses. Resets the optimism too.
std::string trace_network(const Position& pos);

// Figures of the last traced evaluation that the table does not show, for
// tests and diagnostics: the blended score, the phase and the scale factor.
struct TraceSummary {
  Score total;
  int phase;
  ScaleFactor scale_factor;
};
TraceSummary last_trace_summary();

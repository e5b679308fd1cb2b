#include "eval/evaluate.h"

// Placeholder until the full evaluation lands: material and piece-square sum.
Value evaluate(const Position& pos) {
  Value v = score_mg(pos.square_score());
  return pos.side_to_move() == White ? v : -v;
}

std::string trace_evaluation(const Position&) { return "No evaluation yet\n"; }

// Move generation: pseudo-legal moves of one kind in a fixed, observable order,
// and the legal filter.
#pragma once

#include "board/position.h"

struct ScoredMove {
  Move move;
  int value;
};

enum class GenKind { Captures, Quiets, QuietChecks, Evasions, NonEvasions, Legal };

// Writes the moves of the kind from start on and returns the end. The caller
// provides room for MoveBufferCapacity moves.
ScoredMove* generate(GenKind kind, const Position& pos, ScoredMove* start);

// The legal moves of a position.
struct MoveBuffer {
  ScoredMove moves[MoveBufferCapacity];
  ScoredMove* last;
  explicit MoveBuffer(const Position& pos) : last(generate(GenKind::Legal, pos, moves)) {}
  const ScoredMove* begin() const { return moves; }
  const ScoredMove* end() const { return last; }
  int size() const { return static_cast<int>(last - moves); }
  bool contains(Move m) const {
    for (const ScoredMove* p = moves; p != last; ++p)
      if (p->move == m) return true;
    return false;
  }
};

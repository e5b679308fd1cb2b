// The history tables that order quiet moves and captures, and their bounded
// update rule. Each search thread owns one set; the search decides when and
// by how much they move, the move selector reads them.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "board/types.h"

// [colour][from-to (move & 0xFFF)]
using QuietHistory = int16_t[2][4096];
// [moved piece][to square][captured piece type]
using CaptureHistory = int16_t[16][64][8];
// [piece][to square]: one slice of the pair table below.
using PieceSquareHistory = int16_t[16][64];
// [previous moved piece][previous to square] of slices: 2 MiB.
using MovePairHistory = PieceSquareHistory[16][64];
// [piece][square] of the move that answered a move there.
using CounterMoveTable = Move[16][64];

// Divisors of the update rule; an entry stays within -D..D while |bonus| <= D.
constexpr int QuietHistoryDivisor = 10692;
constexpr int CaptureHistoryDivisor = 10692;
constexpr int PairHistoryDivisor = 29952;

// entry += bonus - entry * |bonus| / D, in 32-bit arithmetic.
inline void history_update(int16_t& entry, int bonus, int divisor) {
  int e = entry;
  e += bonus - e * std::abs(bonus) / divisor;
  entry = static_cast<int16_t>(e);
}

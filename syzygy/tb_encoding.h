// Index-encoding tables of the Syzygy format: they depend only on the board
// geometry and are filled once, before the first table is registered.
#pragma once

#include <cstdint>

#include "board/types.h"

// Squares strictly below the a1-h8 diagonal numbered 0..27.
extern int BelowDiagonalIndex[64];
// b1, c1, d1, c2, d2, d3 get 0..5, the diagonal squares a1, b2, c3, d4 6..9.
extern int TriangleIndex[64];
// Pairs of king squares, the first in the a1-d1-d4 triangle: 462 numbers.
extern int KingPairIndex[10][64];
// ChooseTable[k][n] = n choose k.
extern uint64_t ChooseTable[6][64];
// Pawn squares a2..h7 numbered so that the leading pawn has the highest number.
extern int PawnSquareIndex[64];
// Index base of the leading pawn and the size of each file's pawn block,
// by number of leading pawns (1..5).
extern uint64_t LeadingPawnBase[6][64];
extern uint64_t LeadingPawnSpan[6][4];

void init_tb_encoding();

// Signed distance from the a1-h8 diagonal: positive above it, negative below.
constexpr int off_diagonal(Square s) { return rank_of(s) - file_of(s); }

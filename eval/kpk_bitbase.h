// Exact results of king and pawn against king, computed once: at start-up,
// or at the first probe of a program that skipped it.
#pragma once

#include "board/types.h"

// Builds the table now rather than at the first probe; safe to call from
// several threads, and again.
void init_kpk_bitbase();

// Squares in the normalised frame: the strong side plays white and its pawn
// stands on files a-d. stm is 0 when the strong side is to move.
bool kpk_is_win(Square strong_king, Square pawn, Square weak_king, Color stm);

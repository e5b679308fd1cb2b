// Piece values (ten settings exposed as options) and the piece-square table.
#pragma once

#include "board/types.h"

enum : int { MiddleGame = 0, EndGame = 1 };

extern int PawnValueMg, PawnValueEg, KnightValueMg, KnightValueEg, BishopValueMg, BishopValueEg,
    RookValueMg, RookValueEg, QueenValueMg, QueenValueEg;

// [stage][piece code]; black entries equal the white ones, kings are 0.
extern Value PieceValueTable[2][16];
// [piece code][square]: material at start-up plus positional bonus, black negated.
extern Score PieceSquareTable[16][64];

// Writes both colours' entries of PieceValueTable from the ten settings.
void fill_piece_value_table();
// Change handler of the ten value options: rereads all ten
// (piece_value_options.cpp, the one piece that reads the option registry).
void on_piece_value_change();
// Puts the option defaults into the settings and the value table without
// consulting the option registry (unit tests, tools).
void set_default_piece_values();
void init_piece_square_tables();

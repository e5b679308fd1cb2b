// Piece values (ten settings, which the front end exposes as options) and the
// piece-square table: board data, since every position carries its material
// and piece-square sums.
#pragma once

#include "board/types.h"

enum : int { MiddleGame = 0, EndGame = 1 };

extern int PawnValueMg, PawnValueEg, KnightValueMg, KnightValueEg, BishopValueMg, BishopValueEg,
    RookValueMg, RookValueEg, QueenValueMg, QueenValueEg;

// [stage][piece code]; black entries equal the white ones, kings are 0.
extern Value PieceValueTable[2][16];
// [piece code][square]: material at start-up plus positional bonus, black negated.
extern Score PieceSquareTable[16][64];

// The ten settings in the order of their options: each piece from pawn to
// queen, middle game before end game.
struct PieceValues {
  int pawn_mg, pawn_eg, knight_mg, knight_eg, bishop_mg, bishop_eg, rook_mg, rook_eg, queen_mg,
      queen_eg;
};
inline constexpr PieceValues DefaultPieceValues{128, 213,  782,  865,  830,
                                                918, 1289, 1378, 2529, 2687};

// Writes both colours' entries of PieceValueTable from the ten settings.
void fill_piece_value_table();
// Sets the ten settings and the value table (the front end, whenever one of
// the value options changes).
void set_piece_values(const PieceValues& values);
// The defaults (unit tests, tools).
void set_default_piece_values();
void init_piece_square_tables();

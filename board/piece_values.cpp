/*
 * Holds the piece values and builds two lookup tables from them: plain values per stage and piece
 * code, and packed scores per piece code and square. The ten settings come first, set_piece_values
 * copies them into PieceValueTable, and init_piece_square_tables then adds the positional bonuses
 * to that table's values. The order matters: building the square table before the values are set
 * would leave it with bonuses and no material. A later change of values reaches PieceValueTable at
 * once, but PieceSquareTable only when it is built again.
 */
#include "board/piece_values.h"

// Zero until the front end (or set_default_piece_values) sets them.
int PawnValueMg, PawnValueEg, KnightValueMg, KnightValueEg, BishopValueMg, BishopValueEg,
    RookValueMg, RookValueEg, QueenValueMg, QueenValueEg;

// Entry 0, the empty square, is not written here and stays zero; see_at_least relies on that when
// a move's destination holds no piece.
Value PieceValueTable[2][16];
// Positions add an entry when a piece is placed and subtract it when the piece is lifted, so
// rebuilding the table while a position is in use would put its running score out of step.
Score PieceSquareTable[16][64];

namespace {

constexpr Score S(int mg, int eg) { return pack_score(mg, eg); }

// Pawn bonus by rank and file, whole board width: pawns are not symmetric.
// clang-format off
constexpr Score PawnSquareBonus[8][8] = {
  { },
  { S(  0,-10), S( -5, -3), S( 10,  7), S( 13, -1), S( 21,  7), S( 17,  6), S(  6,  1), S( -3,-20) },
  { S(-11, -6), S(-10, -6), S( 15, -1), S( 22, -1), S( 26, -1), S( 28,  2), S(  4, -2), S(-24, -5) },
  { S( -9,  4), S(-18, -5), S(  8, -4), S( 22, -5), S( 33, -6), S( 25,-13), S( -4, -3), S(-16, -7) },
  { S(  6, 18), S( -3,  2), S(-10,  2), S(  1, -9), S( 12,-13), S(  6, -8), S(-12, 11), S(  1,  9) },
  { S( -6, 25), S( -8, 17), S(  5, 19), S( 11, 29), S(-14, 29), S(  0,  8), S(-12,  4), S(-14, 12) },
  { S(-10, -1), S(  6, -6), S( -5, 18), S(-11, 22), S( -2, 22), S(-14, 17), S( 12,  2), S( -1,  9) },
  { },
};

// Piece bonus by type (knight..king), rank and file a..d; e..h mirror them.
constexpr Score PieceSquareBonus[7][8][4] = {
  { }, { },
  { // Knight
    { S(-169,-105), S(-96,-74), S(-80,-46), S(-79,-18) },
    { S( -79, -70), S(-39,-56), S(-24,-15), S( -9,  6) },
    { S( -64, -38), S(-20,-33), S(  4, -5), S( 19, 27) },
    { S( -28, -36), S(  5,  0), S( 41, 13), S( 47, 34) },
    { S( -29, -41), S( 13,-20), S( 42,  4), S( 52, 35) },
    { S( -11, -51), S( 28,-38), S( 63,-17), S( 55, 19) },
    { S( -67, -64), S(-21,-45), S(  6,-37), S( 37, 16) },
    { S(-200, -98), S(-80,-89), S(-53,-53), S(-32,-16) },
  },
  { // Bishop
    { S(-44,-63), S( -4,-30), S(-11,-35), S(-28, -8) },
    { S(-18,-38), S(  7,-13), S( 14,-14), S(  3,  0) },
    { S( -8,-18), S( 24,  0), S( -3, -7), S( 15, 13) },
    { S(  1,-26), S(  8, -3), S( 26,  1), S( 37, 16) },
    { S( -7,-24), S( 30, -6), S( 23,-10), S( 28, 17) },
    { S(-17,-26), S(  4,  2), S( -1,  1), S(  8, 16) },
    { S(-21,-34), S(-19,-18), S( 10, -7), S( -6,  9) },
    { S(-48,-51), S( -3,-40), S(-12,-39), S(-25,-20) },
  },
  { // Rook
    { S(-24, -2), S(-13, -6), S( -7, -3), S(  2, -2) },
    { S(-18,-10), S(-10, -7), S( -5,  1), S(  9,  0) },
    { S(-21, 10), S( -7, -4), S(  3,  2), S( -1, -2) },
    { S(-13, -5), S( -5,  2), S( -4, -8), S( -6,  8) },
    { S(-24, -8), S(-12,  5), S( -1,  4), S(  6, -9) },
    { S(-24,  3), S( -4, -2), S(  4,-10), S( 10,  7) },
    { S( -8,  1), S(  6,  2), S( 10, 17), S( 12, -8) },
    { S(-22, 12), S(-24, -6), S( -6, 13), S(  4,  7) },
  },
  { // Queen
    { S(  3,-69), S( -5,-57), S( -5,-47), S(  4,-26) },
    { S( -3,-55), S(  5,-31), S(  8,-22), S( 12, -4) },
    { S( -3,-39), S(  6,-18), S( 13, -9), S(  7,  3) },
    { S(  4,-23), S(  5, -3), S(  9, 13), S(  8, 24) },
    { S(  0,-29), S( 14, -6), S( 12,  9), S(  5, 21) },
    { S( -4,-38), S( 10,-18), S(  6,-12), S(  8,  1) },
    { S( -5,-50), S(  6,-27), S( 10,-24), S(  8, -8) },
    { S( -2,-75), S( -2,-52), S(  1,-43), S( -2,-36) },
  },
  { // King
    { S(272,  0), S(325, 41), S(273, 80), S(190, 93) },
    { S(277, 57), S(305, 98), S(241,138), S(183,131) },
    { S(198, 86), S(253,138), S(168,165), S(120,173) },
    { S(169,103), S(191,152), S(136,168), S(108,169) },
    { S(145, 98), S(176,166), S(112,197), S( 69,194) },
    { S(122, 87), S(159,164), S( 85,174), S( 36,189) },
    { S( 87, 40), S(120, 99), S( 64,128), S( 25,141) },
    { S( 64,  5), S( 87, 60), S( 49, 75), S(  0, 75) },
  },
};
// clang-format on

}  // namespace

// Piece types start at 1 for the pawn, hence t - 1 into the local arrays; adding 8 gives the black
// piece of the same type. The loop stops at the queen, so the king entries keep their zero.
void fill_piece_value_table() {
  const int mg[6] = {PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0};
  const int eg[6] = {PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0};
  for (PieceType t = Pawn; t <= Queen; ++t) {
    PieceValueTable[MiddleGame][t] = PieceValueTable[MiddleGame][t + 8] = mg[t - 1];
    PieceValueTable[EndGame][t] = PieceValueTable[EndGame][t + 8] = eg[t - 1];
  }
}

void set_piece_values(const PieceValues& v) {
  PawnValueMg = v.pawn_mg, PawnValueEg = v.pawn_eg;
  KnightValueMg = v.knight_mg, KnightValueEg = v.knight_eg;
  BishopValueMg = v.bishop_mg, BishopValueEg = v.bishop_eg;
  RookValueMg = v.rook_mg, RookValueEg = v.rook_eg;
  QueenValueMg = v.queen_mg, QueenValueEg = v.queen_eg;
  // Must come after the assignments, since it reads the globals and not v.
  fill_piece_value_table();
}

void set_default_piece_values() { set_piece_values(DefaultPieceValues); }

// Needs PieceValueTable filled beforehand, as the material part is read from it.
void init_piece_square_tables() {
  for (PieceType t = Pawn; t <= King; ++t) {
    PieceValueTable[MiddleGame][t + 8] = PieceValueTable[MiddleGame][t];
    PieceValueTable[EndGame][t + 8] = PieceValueTable[EndGame][t];
    const Score m =
        t == King ? 0 : pack_score(PieceValueTable[MiddleGame][t], PieceValueTable[EndGame][t]);
    for (Square s = SqA1; s <= SqH8; ++s) {
      const int r = rank_of(s), f = file_of(s);
      // Files e to h fold onto d to a, so file 6 reads column 1; pawns use their full eight
      // columns.
      const Score b = t == Pawn ? PawnSquareBonus[r][f] : PieceSquareBonus[t][r][f < 4 ? f : 7 - f];
      // With the default values a white pawn on e4 gets (128 + 33, 213 - 6) = (161, 207).
      PieceSquareTable[t][s] = m + b;
      // XOR with 56 flips the rank and keeps the file, so e4 becomes e5 for Black. The negation
      // makes a position's sum White minus Black, and a mirrored set-up adds up to zero.
      PieceSquareTable[t + 8][s ^ 56] = -(m + b);
    }
  }
}

// Square sets the evaluation needs beyond the board's tables: ranks and files
// ahead of a square, pawn spans and a few fixed regions. All are made by the
// compiler, so they need no start-up table.
#pragma once

#include "board/bitboard.h"

constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard QueenSideFiles = FileABits | FileABits << 1 | FileABits << 2 | FileABits << 3;
constexpr Bitboard KingSideFiles = ~QueenSideFiles;
constexpr Bitboard CentreFiles = FileABits << 2 | FileABits << 3 | FileABits << 4 | FileABits << 5;
constexpr Bitboard CentreSquares =
    (FileABits << 3 | FileABits << 4) & (Rank1Bits << 24 | Rank1Bits << 32);
// The a1-h8 and h1-a8 diagonals: only a bishop on one of them can reach
// two centre squares.
constexpr Bitboard LongDiagonals = 0x8040201008040201ULL | 0x0102040810204080ULL;

namespace eval_bits_detail {

// The sets by their definitions; the evaluation reads them from the tables
// below, which the compiler fills from these, so one load replaces the shifts
// of every use and still nothing is built at start-up.
constexpr Bitboard forward_ranks(Color c, Square s) {
  return c == White ? ~Rank1Bits << 8 * rank_of(s) : ~Rank8Bits >> 8 * (7 - rank_of(s));
}
constexpr Bitboard adjacent_files(Square s) {
  const Bitboard f = file_bits(file_of(s));
  return ((f & NotFileH) << 1) | ((f & NotFileA) >> 1);
}

struct SquareSets {
  Bitboard forward_ranks[2][64];
  Bitboard forward_file[2][64];
  Bitboard pawn_attack_span[2][64];
  Bitboard passed_pawn_span[2][64];
  Bitboard adjacent_files[64];
};

constexpr SquareSets make_square_sets() {
  SquareSets t{};
  for (Square s = 0; s < 64; ++s) {
    t.adjacent_files[s] = adjacent_files(s);
    for (Color c = White; c <= Black; ++c) {
      const Bitboard ahead = forward_ranks(c, s);
      t.forward_ranks[c][s] = ahead;
      t.forward_file[c][s] = ahead & file_bits(file_of(s));
      t.pawn_attack_span[c][s] = ahead & adjacent_files(s);
      t.passed_pawn_span[c][s] = ahead & (adjacent_files(s) | file_bits(file_of(s)));
    }
  }
  return t;
}

inline constexpr SquareSets Sets = make_square_sets();

}  // namespace eval_bits_detail

// Ranks strictly ahead of s from c's side of the board.
constexpr Bitboard forward_ranks(Color c, Square s) {
  return eval_bits_detail::Sets.forward_ranks[c][s];
}

constexpr Bitboard adjacent_files(Square s) { return eval_bits_detail::Sets.adjacent_files[s]; }

// The squares of s's file ahead of s.
constexpr Bitboard forward_file(Color c, Square s) {
  return eval_bits_detail::Sets.forward_file[c][s];
}

// Squares a pawn on s may attack on its way forward.
constexpr Bitboard pawn_attack_span(Color c, Square s) {
  return eval_bits_detail::Sets.pawn_attack_span[c][s];
}

// Squares on s's file and the adjacent files ahead of s: an enemy pawn there
// stops a pawn on s from being passed.
constexpr Bitboard passed_pawn_span(Color c, Square s) {
  return eval_bits_detail::Sets.passed_pawn_span[c][s];
}

constexpr bool opposite_colours(Square a, Square b) {
  return (((DarkSquares >> a) ^ (DarkSquares >> b)) & 1) != 0;
}

constexpr int file_distance(Square a, Square b) {
  const int d = file_of(a) - file_of(b);
  return d < 0 ? -d : d;
}

constexpr int rank_distance(Square a, Square b) {
  const int d = rank_of(a) - rank_of(b);
  return d < 0 ? -d : d;
}

// Rearmost and foremost square of a non-empty set from c's side.
inline Square rearmost_square(Color c, Bitboard b) { return c == White ? lsb(b) : msb(b); }
inline Square foremost_square(Color c, Bitboard b) { return c == White ? msb(b) : lsb(b); }

template <Color C>
constexpr Bitboard shift_up(Bitboard b) {
  return C == White ? b << 8 : b >> 8;
}
template <Color C>
constexpr Bitboard shift_down(Bitboard b) {
  return C == White ? b >> 8 : b << 8;
}

/*
 * Numbers king squares, king pairs, pawn squares and combinations for the Syzygy position index,
 * in global arrays filled a single time. init_tb_encoding runs four fill steps whose order
 * matters: the king pairs read TriangleIndex, and the pawn tables read ChooseTable.
 */
#include "syzygy/tb_encoding.h"

#include <mutex>

int BelowDiagonalIndex[64];
int TriangleIndex[64];
int KingPairIndex[10][64];
uint64_t ChooseTable[6][64];
int PawnSquareIndex[64];
uint64_t LeadingPawnBase[6][64];
uint64_t LeadingPawnSpan[6][4];

namespace {

bool kings_touch(Square a, Square b) {
  int df = file_of(a) - file_of(b), dr = rank_of(a) - rank_of(b);
  return df >= -1 && df <= 1 && dr >= -1 && dr <= 1;
}

void fill_triangle_tables() {
  int code = 0;
  for (Square s = SqA1; s <= SqH8; ++s)
    if (off_diagonal(s) < 0) BelowDiagonalIndex[s] = code++;

  // The triangle squares off the diagonal come first, the diagonal ones last.
  code = 0;
  for (Square s = SqA1; s <= SqD4; ++s)
    if (off_diagonal(s) < 0 && file_of(s) <= 3) TriangleIndex[s] = code++;
  for (Square s = SqA1; s <= SqD4; ++s)
    if (off_diagonal(s) == 0 && file_of(s) <= 3) TriangleIndex[s] = code++;
}

void fill_king_pairs() {
  struct Deferred {
    int first, second;
  } deferred[64];
  int deferred_count = 0;
  int code = 0;
  for (int i = 0; i < 10; ++i)
    for (Square s1 = SqA1; s1 <= SqD4; ++s1) {
      // Squares outside the triangle still hold 0 in TriangleIndex, so without the file and
      // diagonal tests they would pass for b1 when i is 0.
      if (file_of(s1) > 3 || off_diagonal(s1) > 0 || TriangleIndex[s1] != i) continue;
      for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
        if (kings_touch(s1, s2)) continue;
        // With the first king on the diagonal, a second king above it mirrors one below. Pairs
        // with both on it wait for the last 21 numbers, 441 to 461.
        if (off_diagonal(s1) == 0 && off_diagonal(s2) > 0) continue;
        if (off_diagonal(s1) == 0 && off_diagonal(s2) == 0)
          deferred[deferred_count++] = {i, s2};
        else
          KingPairIndex[i][s2] = code++;
      }
    }
  for (int d = 0; d < deferred_count; ++d)
    KingPairIndex[deferred[d].first][deferred[d].second] = code++;
}

void fill_binomials() {
  for (int k = 0; k < 6; ++k)
    for (int n = 0; n < 64; ++n) {
      uint64_t v = 1;
      if (k > n) {
        v = 0;
      } else {
        // Each division is exact because v is a smaller binomial after each step: n = 5, k = 2
        // gives 1, 4, 10.
        for (int j = 1; j <= k; ++j) v = v * (n - k + j) / j;
      }
      ChooseTable[k][n] = v;
    }
}

void fill_pawn_tables() {
  int counter = 47;
  for (int f = 0; f < 4; ++f)
    for (int r = 1; r <= 6; ++r) {
      Square s = make_square(f, r);
      PawnSquareIndex[s] = counter--;
      PawnSquareIndex[s ^ 7] = counter--;
    }
  for (int c = 1; c <= 5; ++c)
    for (int f = 0; f < 4; ++f) {
      uint64_t sum = 0;
      for (int r = 1; r <= 6; ++r) {
        Square s = make_square(f, r);
        // Counts the placements of the other c - 1 pawns for leading pawns on lower ranks of this
        // file: with c = 2, a2 gets 0, a3 47 and a4 92.
        LeadingPawnBase[c][s] = sum;
        sum += ChooseTable[c - 1][PawnSquareIndex[s]];
      }
      LeadingPawnSpan[c][f] = sum;
    }
}

}  // namespace

void init_tb_encoding() {
  static std::once_flag once;
  std::call_once(once, [] {
    fill_triangle_tables();
    fill_king_pairs();
    fill_binomials();
    fill_pawn_tables();
  });
}

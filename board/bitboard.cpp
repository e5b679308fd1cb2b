#include "board/bitboard.h"

#include <algorithm>
#include <cstdlib>

uint8_t DistanceTable[64][64];
Bitboard DistanceRing[64][8];
Bitboard PawnCaptureSets[2][64];
Bitboard PieceAttacks[8][64];
Bitboard LineMask[64][64];
Bitboard BetweenMask[64][64];
MagicEntry RookLookup[64];
MagicEntry BishopLookup[64];

namespace {

Bitboard RookAttackTable[102400];
Bitboard BishopAttackTable[5248];

// Per-rank seeds of the multiplier search; fixed so that start-up always finds
// the same magics.
constexpr uint64_t MagicSeeds[8] = {728, 10316, 55013, 32803, 12281, 15100, 16645, 255};

// Reference attacks: walk each direction until the edge or the first occupied
// square. The distance test stops a step that wrapped around an edge.
Bitboard sliding_attack(const int directions[4], Square s, Bitboard occupied) {
  Bitboard attack = 0;
  for (int d = 0; d < 4; ++d) {
    Square prev = s;
    for (Square t = s + directions[d]; t >= 0 && t <= 63 && DistanceTable[t][prev] == 1;
         t += directions[d]) {
      attack |= SquareMask[t];
      if (occupied & SquareMask[t]) break;
      prev = t;
    }
  }
  return attack;
}

// Scratch for the multiplier search, kept out of the stack.
Bitboard Occupancy[4096];
Bitboard Reference[4096];
int AttemptOf[4096];

void find_magics(Bitboard table[], MagicEntry entries[], const int directions[4]) {
  for (int i = 0; i < 4096; ++i) AttemptOf[i] = 0;
  int attempt = 0;
  Bitboard* next_block = table;

  for (Square s = SqA1; s <= SqH8; ++s) {
    MagicEntry& e = entries[s];
    Bitboard edges = ((Rank1Bits | Rank8Bits) & ~rank_bits(rank_of(s))) |
                     ((FileABits | FileHBits) & ~file_bits(file_of(s)));
    e.mask = sliding_attack(directions, s, 0) & ~edges;
    e.shift = 64 - popcount(e.mask);
    e.attacks = next_block;

    // Every subset of the mask by the carry-rippler, in order.
    int size = 0;
    Bitboard b = 0;
    do {
      Occupancy[size] = b;
      Reference[size] = sliding_attack(directions, s, b);
      ++size;
      b = (b - e.mask) & e.mask;
    } while (b);
    next_block += size;

    // The search works on local copies: stores into the attack table could
    // otherwise alias the entry and force a reload of every field per pair.
    const Bitboard mask = e.mask;
    const unsigned shift = e.shift;
    Bitboard* const attacks = e.attacks;
    uint64_t magic = 0;
    PseudoRandom rng(MagicSeeds[rank_of(s)]);
    for (int i = 0; i < size;) {
      for (magic = 0; popcount((mask * magic) >> 56) < 6;) magic = rng.sparse_output();

      // A slot written earlier in this attempt must agree; older slots are
      // stale and simply overwritten, so nothing needs clearing.
      ++attempt;
      for (i = 0; i < size; ++i) {
        unsigned idx = static_cast<unsigned>((Occupancy[i] * magic) >> shift);
        if (AttemptOf[idx] < attempt) {
          AttemptOf[idx] = attempt;
          attacks[idx] = Reference[i];
        } else if (attacks[idx] != Reference[i]) {
          break;
        }
      }
    }
    e.magic = magic;
  }
}

void init_step_attacks() {
  const int pawn_steps[] = {7, 9};
  const int knight_steps[] = {6, 10, 15, 17};
  const int king_steps[] = {1, 7, 8, 9};
  for (Color c = White; c <= Black; ++c) {
    int sign = c == White ? 1 : -1;
    for (Square s = SqA1; s <= SqH8; ++s) {
      for (int k : pawn_steps) {
        Square t = s + sign * k;
        if (t >= 0 && t <= 63 && DistanceTable[s][t] <= 2) PawnCaptureSets[c][s] |= SquareMask[t];
      }
    }
    for (Square s = SqA1; s <= SqH8; ++s) {
      for (int k : knight_steps) {
        Square t = s + sign * k;
        if (t >= 0 && t <= 63 && DistanceTable[s][t] <= 2) PieceAttacks[Knight][s] |= SquareMask[t];
      }
    }
    for (Square s = SqA1; s <= SqH8; ++s) {
      for (int k : king_steps) {
        Square t = s + sign * k;
        if (t >= 0 && t <= 63 && DistanceTable[s][t] <= 2) PieceAttacks[King][s] |= SquareMask[t];
      }
    }
  }
}

}  // namespace

void init_bitboards() {
  for (Square s1 = SqA1; s1 <= SqH8; ++s1)
    for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
      int d = std::max(std::abs(file_of(s1) - file_of(s2)), std::abs(rank_of(s1) - rank_of(s2)));
      DistanceTable[s1][s2] = static_cast<uint8_t>(d);
      DistanceRing[s1][d] |= SquareMask[s2];
    }

  init_step_attacks();

  const int rook_directions[4] = {North, East, South, West};
  const int bishop_directions[4] = {NorthEast, SouthEast, SouthWest, NorthWest};
  find_magics(RookAttackTable, RookLookup, rook_directions);
  find_magics(BishopAttackTable, BishopLookup, bishop_directions);

  for (Square s1 = SqA1; s1 <= SqH8; ++s1) {
    PieceAttacks[Bishop][s1] = bishop_attacks(s1, 0);
    PieceAttacks[Rook][s1] = rook_attacks(s1, 0);
    PieceAttacks[Queen][s1] = PieceAttacks[Bishop][s1] | PieceAttacks[Rook][s1];
    for (PieceType t : {Bishop, Rook}) {
      Bitboard b = PieceAttacks[t][s1];
      while (b) {
        Square s2 = pop_lsb(b);
        LineMask[s1][s2] =
            (piece_attacks(t, s1, 0) & piece_attacks(t, s2, 0)) | SquareMask[s1] | SquareMask[s2];
        BetweenMask[s1][s2] =
            piece_attacks(t, s1, SquareMask[s2]) & piece_attacks(t, s2, SquareMask[s1]);
      }
    }
  }
}

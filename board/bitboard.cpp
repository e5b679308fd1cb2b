#include "board/bitboard.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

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

// Per-rank seeds of the multiplier search; fixed so that the search always
// finds the same multipliers.
constexpr uint64_t MagicSeeds[8] = {728, 10316, 55013, 32803, 12281, 15100, 16645, 255};

// The multipliers that search finds, rook then bishop by square, kept here so
// that start-up need not repeat it (a unit test reruns it and compares).
// clang-format off
constexpr uint64_t SliderMultipliers[2][64] = {
  {
    0x0A80004000801220ULL, 0x8040004010002008ULL, 0x2080200010008008ULL, 0x1100100008210004ULL,
    0xC200209084020008ULL, 0x2100010004000208ULL, 0x0400081000822421ULL, 0x0200010422048844ULL,
    0x0800800080400024ULL, 0x0001402000401000ULL, 0x3000801000802001ULL, 0x4400800800100083ULL,
    0x0904802402480080ULL, 0x4040800400020080ULL, 0x0018808042000100ULL, 0x4040800080004100ULL,
    0x0040048001458024ULL, 0x00A0004000205000ULL, 0x3100808010002000ULL, 0x4825010010000820ULL,
    0x5004808008000401ULL, 0x2024818004000A00ULL, 0x0005808002000100ULL, 0x2100060004806104ULL,
    0x0080400880008421ULL, 0x4062220600410280ULL, 0x010A004A00108022ULL, 0x0000100080080080ULL,
    0x0021000500080010ULL, 0x0044000202001008ULL, 0x0000100400080102ULL, 0xC020128200040545ULL,
    0x0080002000400040ULL, 0x0000804000802004ULL, 0x0000120022004080ULL, 0x010A386103001001ULL,
    0x9010080080800400ULL, 0x8440020080800400ULL, 0x0004228824001001ULL, 0x000000490A000084ULL,
    0x0080002000504000ULL, 0x200020005000C000ULL, 0x0012088020420010ULL, 0x0010010080080800ULL,
    0x0085001008010004ULL, 0x0002000204008080ULL, 0x0040413002040008ULL, 0x0000304081020004ULL,
    0x0080204000800080ULL, 0x3008804000290100ULL, 0x1010100080200080ULL, 0x2008100208028080ULL,
    0x5000850800910100ULL, 0x8402019004680200ULL, 0x0120911028020400ULL, 0x0000008044010200ULL,
    0x0020850200244012ULL, 0x0020850200244012ULL, 0x0000102001040841ULL, 0x140900040A100021ULL,
    0x000200282410A102ULL, 0x000200282410A102ULL, 0x000200282410A102ULL, 0x4048240043802106ULL,
  },
  {
    0x40106000A1160020ULL, 0x0020010250810120ULL, 0x2010010220280081ULL, 0x002806004050C040ULL,
    0x0002021018000000ULL, 0x2001112010000400ULL, 0x0881010120218080ULL, 0x1030820110010500ULL,
    0x0000120222042400ULL, 0x2000020404040044ULL, 0x8000480094208000ULL, 0x0003422A02000001ULL,
    0x000A220210100040ULL, 0x8004820202226000ULL, 0x0018234854100800ULL, 0x0100004042101040ULL,
    0x0004001004082820ULL, 0x0010000810010048ULL, 0x1014004208081300ULL, 0x2080818802044202ULL,
    0x0040880C00A00100ULL, 0x0080400200522010ULL, 0x0001000188180B04ULL, 0x0080249202020204ULL,
    0x1004400004100410ULL, 0x00013100A0022206ULL, 0x2148500001040080ULL, 0x4241080011004300ULL,
    0x4020848004002000ULL, 0x10101380D1004100ULL, 0x0008004422020284ULL, 0x01010A1041008080ULL,
    0x0808080400082121ULL, 0x0808080400082121ULL, 0x0091128200100C00ULL, 0x0202200802010104ULL,
    0x8C0A020200440085ULL, 0x01A0008080B10040ULL, 0x0889520080122800ULL, 0x100902022202010AULL,
    0x04081A0816002000ULL, 0x0000681208005000ULL, 0x8170840041008802ULL, 0x0A00004200810805ULL,
    0x0830404408210100ULL, 0x2602208106006102ULL, 0x1048300680802628ULL, 0x2602208106006102ULL,
    0x0602010120110040ULL, 0x0941010801043000ULL, 0x000040440A210428ULL, 0x0008240020880021ULL,
    0x0400002012048200ULL, 0x00AC102001210220ULL, 0x0220021002009900ULL, 0x84440C080A013080ULL,
    0x0001008044200440ULL, 0x0004C04410841000ULL, 0x2000500104011130ULL, 0x1A0C010011C20229ULL,
    0x0044800112202200ULL, 0x0434804908100424ULL, 0x0300404822C08200ULL, 0x48081010008A2A80ULL,
  },
};
// clang-format on

constexpr int RookDirections[4] = {North, East, South, West};
constexpr int BishopDirections[4] = {NorthEast, SouthEast, SouthWest, NorthWest};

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

// The relevant occupancy of a slider square: its empty-board attacks less
// the board edges beyond it, which never block anything further.
Bitboard slider_mask(const int directions[4], Square s) {
  Bitboard edges = ((Rank1Bits | Rank8Bits) & ~rank_bits(rank_of(s))) |
                   ((FileABits | FileHBits) & ~file_bits(file_of(s)));
  return sliding_attack(directions, s, 0) & ~edges;
}

// Fills each square's entry and its dense block of the attack table, every
// subset of the mask (by the carry-rippler) at the slot its lookup reads.
void fill_slider_table(Bitboard table[], MagicEntry entries[], const int directions[4],
                       const uint64_t multipliers[64]) {
  Bitboard* next_block = table;
  for (Square s = SqA1; s <= SqH8; ++s) {
    MagicEntry& e = entries[s];
    e.mask = slider_mask(directions, s);
    e.shift = 64 - popcount(e.mask);
    e.magic = multipliers[s];
    e.attacks = next_block;
    next_block += Bitboard(1) << popcount(e.mask);
    Bitboard b = 0;
    do {
      e.attacks[e.index(b)] = sliding_attack(directions, s, b);
      b = (b - e.mask) & e.mask;
    } while (b);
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

  fill_slider_table(RookAttackTable, RookLookup, RookDirections, SliderMultipliers[0]);
  fill_slider_table(BishopAttackTable, BishopLookup, BishopDirections, SliderMultipliers[1]);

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

// The seeded search for a multiplier that maps every subset of the mask to
// its own slot or to one holding the same attacks.
uint64_t search_slider_multiplier(PieceType slider, Square s) {
  const int* directions = slider == Rook ? RookDirections : BishopDirections;
  const Bitboard mask = slider_mask(directions, s);
  const unsigned shift = 64 - popcount(mask);
  std::vector<Bitboard> occupancy, reference;
  Bitboard b = 0;
  do {
    occupancy.push_back(b);
    reference.push_back(sliding_attack(directions, s, b));
    b = (b - mask) & mask;
  } while (b);

  // A slot written earlier in this attempt must agree; older slots are stale
  // and simply overwritten, so nothing needs clearing.
  const size_t size = occupancy.size();
  std::vector<Bitboard> attacks(size);
  std::vector<int> attempt_of(size, 0);
  int attempt = 0;
  uint64_t magic = 0;
  PseudoRandom rng(MagicSeeds[rank_of(s)]);
  for (size_t i = 0; i < size;) {
    for (magic = 0; popcount((mask * magic) >> 56) < 6;) magic = rng.sparse_output();
    ++attempt;
    for (i = 0; i < size; ++i) {
      unsigned idx = static_cast<unsigned>((occupancy[i] * magic) >> shift);
      if (attempt_of[idx] < attempt) {
        attempt_of[idx] = attempt;
        attacks[idx] = reference[i];
      } else if (attacks[idx] != reference[i]) {
        break;
      }
    }
  }
  return magic;
}

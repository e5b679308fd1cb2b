// Bitboards and the precomputed attack tables, filled once by init_bitboards
// at start-up and read without locks afterwards.
#pragma once

#include "board/types.h"

#if defined(__BMI2__)
#include <immintrin.h>
#endif

constexpr Bitboard FileABits = 0x0101010101010101ULL;
constexpr Bitboard FileHBits = FileABits << 7;
constexpr Bitboard Rank1Bits = 0xFFULL;
constexpr Bitboard Rank8Bits = Rank1Bits << 56;
constexpr Bitboard NotFileA = 0xFEFEFEFEFEFEFEFEULL;
constexpr Bitboard NotFileH = 0x7F7F7F7F7F7F7F7FULL;

constexpr Bitboard file_bits(int f) { return FileABits << f; }
constexpr Bitboard rank_bits(int r) { return Rank1Bits << (8 * r); }

// A slider square's lookup: the relevant occupancy picks the slot of its
// attack set. Processors with BMI2 gather the mask's bits directly (pext);
// the others hash them with the multiplier. Both fill and read the table the
// same way, so the attack sets are the same.
struct MagicEntry {
  Bitboard mask;
  uint64_t magic;
  Bitboard* attacks;
  unsigned shift;
  unsigned index(Bitboard occupied) const {
#if defined(__BMI2__)
    return static_cast<unsigned>(_pext_u64(occupied, mask));
#else
    return static_cast<unsigned>(((occupied & mask) * magic) >> shift);
#endif
  }
};

// The one-square sets. A shift costs less than a table load and keeps the
// load ports and a cache line free on the hot paths; the subscript keeps the
// table's spelling at every caller.
struct SquareMaskSets {
  constexpr Bitboard operator[](Square s) const { return 1ULL << s; }
};
inline constexpr SquareMaskSets SquareMask{};

extern uint8_t DistanceTable[64][64];
extern Bitboard DistanceRing[64][8];
extern Bitboard PawnCaptureSets[2][64];
extern Bitboard PieceAttacks[8][64];
extern Bitboard LineMask[64][64];
extern Bitboard BetweenMask[64][64];
extern MagicEntry RookLookup[64];
extern MagicEntry BishopLookup[64];

void init_bitboards();
// Reruns the seeded search that found the multiplier of a rook or bishop
// square (after init_bitboards); start-up reads them from a table instead.
uint64_t search_slider_multiplier(PieceType slider, Square s);

// xorshift64* generator; seeds the slider magics and the hash keys.
struct PseudoRandom {
  uint64_t state;
  explicit PseudoRandom(uint64_t seed) : state(seed) {}
  uint64_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1DULL;
  }
  uint64_t sparse_output() { return next() & next() & next(); }
};

inline int popcount(Bitboard b) { return __builtin_popcountll(b); }
inline Square lsb(Bitboard b) { return __builtin_ctzll(b); }
inline Square msb(Bitboard b) { return 63 ^ __builtin_clzll(b); }
inline Square pop_lsb(Bitboard& b) {
  Square s = lsb(b);
  b &= b - 1;
  return s;
}
inline bool more_than_one(Bitboard b) { return (b & (b - 1)) != 0; }

inline int distance(Square a, Square b) { return DistanceTable[a][b]; }
inline bool aligned(Square a, Square b, Square c) { return (LineMask[a][b] & SquareMask[c]) != 0; }

// One-step shifts; eastward steps drop file h first and westward steps file a
// so that nothing wraps around the board.
template <int D>
constexpr Bitboard shift(Bitboard b) {
  if constexpr (D == North)
    return b << 8;
  else if constexpr (D == South)
    return b >> 8;
  else if constexpr (D == East)
    return (b & NotFileH) << 1;
  else if constexpr (D == West)
    return (b & NotFileA) >> 1;
  else if constexpr (D == NorthEast)
    return (b & NotFileH) << 9;
  else if constexpr (D == NorthWest)
    return (b & NotFileA) << 7;
  else if constexpr (D == SouthEast)
    return (b & NotFileH) >> 7;
  else
    return (b & NotFileA) >> 9;
}

template <Color C>
constexpr Bitboard pawn_attacks_of_set(Bitboard b) {
  return C == White ? shift<NorthEast>(b) | shift<NorthWest>(b)
                    : shift<SouthEast>(b) | shift<SouthWest>(b);
}
inline Bitboard pawn_attacks_of_set(Color c, Bitboard b) {
  return c == White ? pawn_attacks_of_set<White>(b) : pawn_attacks_of_set<Black>(b);
}

inline Bitboard rook_attacks(Square s, Bitboard occupied) {
  const MagicEntry& e = RookLookup[s];
  return e.attacks[e.index(occupied)];
}
inline Bitboard bishop_attacks(Square s, Bitboard occupied) {
  const MagicEntry& e = BishopLookup[s];
  return e.attacks[e.index(occupied)];
}

// Attacks of a non-pawn piece type; knights and kings ignore the occupancy.
inline Bitboard piece_attacks(PieceType t, Square s, Bitboard occupied) {
  switch (t) {
    case Bishop: return bishop_attacks(s, occupied);
    case Rook: return rook_attacks(s, occupied);
    case Queen: return bishop_attacks(s, occupied) | rook_attacks(s, occupied);
    default: return PieceAttacks[t][s];
  }
}
inline Bitboard slider_attacks(PieceType t, Square s, Bitboard occupied) {
  return piece_attacks(t, s, occupied);
}

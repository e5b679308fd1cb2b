#include <utility>

#include "board/bitboard.h"
#include "board/position.h"

Key PieceSquareKeys[16][64];
Key EnPassantKeys[8];
Key CastlingKeys[16];
Key SideKey;
Key NoPawnsKey;
Key CuckooKeys[8192];
Move CuckooMoves[8192];

namespace {

// Stores every reversible piece move once (the reverse move has the same key),
// displacing earlier entries between their two slots as cuckoo hashing does.
void init_cuckoo() {
  for (int i = 0; i < 8192; ++i) {
    CuckooKeys[i] = 0;
    CuckooMoves[i] = NoMove;
  }
  for (Piece pc : KeyedPieces)
    for (Square s1 = SqA1; s1 < SqH8; ++s1)
      for (Square s2 = s1 + 1; s2 <= SqH8; ++s2) {
        if (!(PieceAttacks[type_of(pc)][s1] & SquareMask[s2])) continue;
        Key key = PieceSquareKeys[pc][s1] ^ PieceSquareKeys[pc][s2] ^ SideKey;
        Move move = encode_move(s1, s2);
        int i = cuckoo_h1(key);
        while (true) {
          std::swap(CuckooKeys[i], key);
          std::swap(CuckooMoves[i], move);
          if (move == NoMove) break;
          i = i == cuckoo_h1(key) ? cuckoo_h2(key) : cuckoo_h1(key);
        }
      }
}

}  // namespace

// The generator, its seed and the drawing order are fixed: saved hash files
// are only meaningful to a program that produces exactly these keys.
void init_keys() {
  PseudoRandom rng(1070372);
  for (Piece pc : KeyedPieces)
    for (Square s = SqA1; s <= SqH8; ++s) PieceSquareKeys[pc][s] = rng.next();
  for (int f = 0; f < 8; ++f) EnPassantKeys[f] = rng.next();
  for (int cr = 0; cr < 16; ++cr) {
    CastlingKeys[cr] = 0;
    for (int b = 0; b < 4; ++b) {
      if (!(cr & (1 << b))) continue;
      Key k = CastlingKeys[1 << b];
      CastlingKeys[cr] ^= k ? k : rng.next();
    }
  }
  SideKey = rng.next();
  NoPawnsKey = rng.next();
  init_cuckoo();
}

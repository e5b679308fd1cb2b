// Pawn structure: per-configuration terms cached by pawn key, with a second
// level that keeps each king's shelter for its square and castling rights.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/eval_bits.h"

struct EvalState;

// One 128-byte slot of the pawn cache. Pairs are indexed [white, black].
struct alignas(64) PawnCacheEntry {
  Key key;
  Score structure_score[2];
  Bitboard passed_pawns[2];
  Bitboard pawn_attacks[2];
  Bitboard attack_span[2];
  // Two shelters per side, the latest first: in the search a king often
  // steps to and fro between siblings, and both squares stay answered.
  Score shelter_value[2];
  Score previous_shelter_value[2];
  uint8_t shelter_king_square[2];
  uint8_t shelter_castling_rights[2];
  uint8_t previous_shelter_king_square[2];
  uint8_t previous_shelter_castling_rights[2];
  int weak_unopposed[2];
  int files_without_own_pawn[2];
  int pawns_by_square_colour[2][2];  // [colour][0 = light squares, 1 = dark squares]
  int asymmetry;

  bool file_without_own_pawn(Color c, int file) const {
    return (files_without_own_pawn[c] >> file) & 1;
  }
  // Pawns of c on squares of the same colour as s.
  int pawns_on_colour_of(Color c, Square s) const {
    return pawns_by_square_colour[c][(DarkSquares >> s) & 1];
  }
};
static_assert(sizeof(PawnCacheEntry) == 128, "pawn cache slots are 128 bytes");

constexpr int PawnCacheSize = 16384;

// Builds the connected-pawn bonus table; once at start-up.
void init_pawn_tables();

// The entry of the position's pawn configuration in the given cache,
// computed on a miss.
PawnCacheEntry& lookup_pawn_entry(const Position& pos, EvalState& state);

// c's shelter from the entry's previous slot or computed afresh, made the
// latest; king_shelter calls it when the king square or the castling rights
// differ from the latest.
Score refresh_king_shelter(PawnCacheEntry& entry, Color c, const Position& pos);

// Shelter and king-pawn distance of c's king, cached in the entry for the
// king square and castling rights. The king seldom moves between
// evaluations, so a cached value is answered without a call.
inline Score king_shelter(PawnCacheEntry& e, Color c, const Position& pos) {
  if (e.shelter_king_square[c] == pos.king_square(c) &&
      e.shelter_castling_rights[c] == (pos.castling_rights() & castling_rights_of(c)))
    return e.shelter_value[c];
  return refresh_king_shelter(e, c, pos);
}

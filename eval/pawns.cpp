/*
 * Scores pawn structure and king shelter, keeping both in a cache slot chosen by the pawn key. On
 * a miss, lookup_pawn_entry resets the slot, runs evaluate_pawns for each colour, then derives the
 * asymmetry, which needs both results. Shelter is left unset there, because it also depends on the
 * king square and castling rights; refresh_king_shelter fills it in later. init_pawn_tables must
 * run before the first lookup, or the entries would cache scores built from an all-zero
 * ChainBonus.
 */
#include "eval/pawns.h"

#include <algorithm>

#include "eval/eval_bits.h"
#include "eval/eval_state.h"

namespace {

constexpr Score S(int mg, int eg) { return pack_score(mg, eg); }

// Per-pawn penalties.
constexpr Score IsolatedPenalty = S(5, 15);
constexpr Score BackwardPenalty = S(9, 24);
constexpr Score DoubledPenalty = S(11, 56);

// Seed of the connected-pawn bonus by relative rank.
constexpr int ChainSeed[8] = {0, 13, 24, 18, 65, 100, 175, 330};

// Shelter of own pawns and danger of storming enemy pawns, by the file's
// distance to the edge and the pawn's relative rank (0 = no pawn).
// clang-format off
constexpr int ShelterTable[4][8] = {
  {  -6,  81,  93,  58,  39,  18,   25, 0 },
  { -43,  61,  35, -49, -29, -11,  -63, 0 },
  { -10,  75,  23,  -2,  32,   3,  -45, 0 },
  { -39, -13, -29, -52, -48, -67, -166, 0 },
};
constexpr int StormTable[4][8] = {
  {  89, 107, 123,  93,  57,  45,  51, 0 },
  {  44, -18, 123,  46,  39,  -7,  23, 0 },
  {   4,  52, 162,  37,   7, -14,  -2, 0 },
  { -10, -14,  90,  15,   2,  -7, -16, 0 },
};
// clang-format on

constexpr int BlockedStormPenalty = 66;
// A starting value in shelter_at, not a deduction: a cornered king begins at 374 instead of 5.
constexpr int CorneredKingPenalty = 374;

// [opposed][phalanx][supporters][relative rank]
Score ChainBonus[2][2][3][8];

// Adds the per-pawn terms of side Us to the entry.
template <Color Us>
void evaluate_pawns(const Position& pos, PawnCacheEntry& e) {
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == White ? North : South;
  const Bitboard our_pawns = pos.pieces(Us, Pawn);
  const Bitboard their_pawns = pos.pieces(Them, Pawn);

  e.pawn_attacks[Us] = pawn_attacks_of_set<Us>(our_pawns);
  const int dark = popcount(our_pawns & DarkSquares);
  e.pawns_by_square_colour[Us][1] = dark;
  e.pawns_by_square_colour[Us][0] = popcount(our_pawns) - dark;

  Score score = 0;
  const Square* list = pos.squares(make_piece(Us, Pawn));
  for (int i = 0, n = pos.count(Us, Pawn); i < n; ++i) {
    const Square s = list[i];
    const int r = relative_rank_of(Us, s);
    // This mask, the spans and the passed pawns accumulate over the loop, so they rely on the
    // reset in lookup_pawn_entry.
    e.files_without_own_pawn[Us] &= ~(1 << file_of(s));
    e.attack_span[Us] |= pawn_attack_span(Us, s);

    // The pawn's relations to its neighbours and to the enemy pawns.
    const Bitboard opposed = their_pawns & forward_file(Us, s);
    const Bitboard stoppers = their_pawns & passed_pawn_span(Us, s);
    const Bitboard lever = their_pawns & PawnCaptureSets[Us][s];
    // s + Up and s - Up stay on the board only because no pawn stands on the first or last rank.
    const Bitboard lever_push = their_pawns & PawnCaptureSets[Us][s + Up];
    const Bitboard neighbours = our_pawns & adjacent_files(s);
    const Bitboard phalanx = neighbours & rank_bits(rank_of(s));
    const Bitboard supported = neighbours & rank_bits(rank_of(s - Up));
    const bool doubled = (our_pawns & SquareMask[s - Up]) != 0;
    // Seen from Them, the ranks in front of s + Up start with the pawn's own rank, so a neighbour
    // beside or behind it rules this out.
    const bool backward = !(neighbours & forward_ranks(Them, s + Up)) &&
                          (stoppers & (lever_push | SquareMask[s + Up]));

    // Passed when only levers stand in the way that can be traded off, or
    // when only the blocker ahead stops it and a supporter can break through.
    bool passed = (stoppers ^ lever) == lever_push && popcount(supported) >= popcount(lever) - 1 &&
                  popcount(phalanx) >= popcount(lever_push);
    if (!passed && stoppers == SquareMask[s + Up] && r >= 4) {
      // Each supporter's next square is tried if no enemy pawn occupies it; one square attacked by
      // at most one enemy pawn is enough.
      Bitboard b = shift_up<Us>(supported) & ~their_pawns;
      while (b && !passed) passed = !more_than_one(their_pawns & PawnCaptureSets[Us][pop_lsb(b)]);
    }
    if (passed) e.passed_pawns[Us] |= SquareMask[s];

    // At most two neighbours can stand on the rank behind, one per adjacent file, so the count
    // fits ChainBonus's third index.
    if (supported | phalanx) {
      score += ChainBonus[opposed != 0][phalanx != 0][popcount(supported)][r];
    } else if (!neighbours) {
      score -= IsolatedPenalty;
      e.weak_unopposed[Us] += !opposed;
    } else if (backward) {
      score -= BackwardPenalty;
      e.weak_unopposed[Us] += !opposed;
    }
    // Only a pawn directly behind counts, so the front pawn of the pair pays, and a pair with a
    // gap between them costs nothing here.
    if (doubled && !supported) score -= DoubledPenalty;
  }
  e.structure_score[Us] = score;
}

// Middle-game shelter value of Us's king if it stood on k.
template <Color Us>
int shelter_at(const Position& pos, Square k) {
  constexpr Color Them = Us ^ 1;
  const Bitboard b = pos.pieces(Pawn) & ~forward_ranks(Them, k);
  const Bitboard our_pawns = b & pos.pieces_of(Us);
  const Bitboard their_pawns = b & pos.pieces_of(Them);

  // A king in the corner with an enemy pawn right in front is boxed in.
  const bool cornered = relative_rank_of(Us, k) <= 1 && (file_of(k) == 0 || file_of(k) == 7) &&
                        (shift_down<Us>(their_pawns) & SquareMask[k]);
  int safety = cornered ? CorneredKingPenalty : 5;

  // An edge king is still judged on three files: on file 0 the centre becomes 1 and files 0 to 2
  // are read.
  const int centre = std::clamp(file_of(k), 1, 6);
  for (int f = centre - 1; f <= centre + 1; ++f) {
    Bitboard ours = our_pawns & file_bits(f);
    Bitboard theirs = their_pawns & file_bits(f);
    const int own_rank = ours ? relative_rank_of(Us, rearmost_square(Us, ours)) : 0;
    const int enemy_rank = theirs ? relative_rank_of(Us, rearmost_square(Us, theirs)) : 0;
    const int d = std::min(f, 7 - f);
    safety += ShelterTable[d][own_rank];
    // An enemy pawn directly in front of ours skips the storm table: own rank 1 against enemy rank
    // 2 costs 66, higher contacts nothing. A file without an enemy pawn takes the other branch and
    // still pays column 0, 89 on an edge file.
    if (own_rank && own_rank == enemy_rank - 1)
      safety -= enemy_rank == 2 ? BlockedStormPenalty : 0;
    else
      safety -= StormTable[d][enemy_rank];
  }
  return safety;
}

template <Color Us>
Score compute_king_shelter(const Position& pos) {
  const Square k = pos.king_square(Us);

  // Distance to the nearest own pawn matters in the end game.
  int pawn_distance = 0;
  const Bitboard our_pawns = pos.pieces(Us, Pawn);
  if (our_pawns) {
    pawn_distance = 1;
    while (pawn_distance < 7 && !(DistanceRing[k][pawn_distance] & our_pawns)) ++pawn_distance;
  }

  // A king that may still castle is credited with the better shelter.
  int shelter = shelter_at<Us>(pos, k);
  // Castling can only raise the middle-game part; the pawn distance stays measured from the king's
  // present square.
  if (pos.can_castle(king_side_right(Us)))
    shelter = std::max(shelter, shelter_at<Us>(pos, relative_square(Us, SqG1)));
  if (pos.can_castle(queen_side_right(Us)))
    shelter = std::max(shelter, shelter_at<Us>(pos, relative_square(Us, SqC1)));

  // A nearest pawn at distance 2 gives an end-game term of -32; with no own pawns the term is 0.
  return pack_score(shelter, -16 * pawn_distance);
}

}  // namespace

void init_pawn_tables() {
  for (int opposed = 0; opposed <= 1; ++opposed)
    for (int phalanx = 0; phalanx <= 1; ++phalanx)
      for (int support = 0; support <= 2; ++support)
        for (int r = 1; r <= 6; ++r) {
          // Support is added after the halving, so opposition does not shrink it. For r = 3 in a
          // phalanx, 18 + 47 / 2 = 41; opposed makes it 20, one supporter 37, and the end-game
          // part is 37 / 4 = 9. On r = 1 the end-game part is negative.
          int v = ChainSeed[r] + (phalanx ? (ChainSeed[r + 1] - ChainSeed[r]) / 2 : 0);
          if (opposed) v >>= 1;
          v += 17 * support;
          ChainBonus[opposed][phalanx][support][r] = pack_score(v, (r - 2) * v / 4);
        }
}

PawnCacheEntry& lookup_pawn_entry(const Position& pos, EvalState& state) {
  const Key key = pos.pawn_key();
  // The mask works as a modulo because the size is a power of two. Keys with equal low bits share
  // a slot, so a later lookup may overwrite an entry still held by reference.
  PawnCacheEntry& e = state.pawn_cache[key & (PawnCacheSize - 1)];
  if (e.key == key) return e;

  e.key = key;
  for (Color c : {White, Black}) {
    e.structure_score[c] = 0;
    e.passed_pawns[c] = e.attack_span[c] = 0;
    e.weak_unopposed[c] = 0;
    e.files_without_own_pawn[c] = 255;
    // NoSquare matches no king, so shelters of the slot's former pawns cannot be answered for the
    // new ones.
    e.shelter_king_square[c] = e.previous_shelter_king_square[c] = NoSquare;
  }
  evaluate_pawns<White>(pos, e);
  evaluate_pawns<Black>(pos, e);
  // The file bits land on squares 0 to 7, where no pawn stands, so one popcount adds both: one
  // passed pawn and one file held by a single side give 2.
  e.asymmetry =
      popcount(e.passed_pawns[White] | e.passed_pawns[Black] |
               Bitboard(e.files_without_own_pawn[White] ^ e.files_without_own_pawn[Black]));
  return e;
}

Score refresh_king_shelter(PawnCacheEntry& e, Color c, const Position& pos) {
  const uint8_t k = uint8_t(pos.king_square(c));
  const uint8_t rights = uint8_t(pos.castling_rights() & castling_rights_of(c));
  const bool previous_fits =
      e.previous_shelter_king_square[c] == k && e.previous_shelter_castling_rights[c] == rights;
  // The value must be read before the shift below overwrites the previous slot. On a fit the two
  // slots swap; otherwise the older one is dropped.
  const Score value = previous_fits ? e.previous_shelter_value[c]
                      : c == White  ? compute_king_shelter<White>(pos)
                                    : compute_king_shelter<Black>(pos);
  e.previous_shelter_king_square[c] = e.shelter_king_square[c];
  e.previous_shelter_castling_rights[c] = e.shelter_castling_rights[c];
  e.previous_shelter_value[c] = e.shelter_value[c];
  e.shelter_king_square[c] = k;
  e.shelter_castling_rights[c] = rights;
  return e.shelter_value[c] = value;
}

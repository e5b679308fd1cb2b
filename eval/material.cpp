/*
 * Describes a material configuration once and answers later evaluations from a cache. A lookup
 * picks a slot from the low bits of the material key and returns it on a match; otherwise it
 * overwrites the slot, stopping early when a specialised evaluator takes over. The returned
 * reference therefore holds only until another configuration lands in the same slot. Scaling
 * evaluators are stored here but run later on the actual position, because the key says nothing
 * about squares.
 */
#include "eval/material.h"

#include <algorithm>

#include "board/piece_values.h"
#include "eval/eval_state.h"

namespace {

// Phase limits on the non-pawn material of both sides.
constexpr int MidgameLimit = 15258;
constexpr int EndgameLimit = 3915;

// Quadratic imbalance weights over [bishop pair, pawn, knight, bishop, rook,
// queen]: own pieces against own, and own against the opponent's.
// clang-format off
constexpr int ImbalanceOwn[6][6] = {
  { 1438                               },
  {   40,  38                          },
  {   32, 255, -62                     },
  {    0, 104,   4,    0               },
  {  -26,  -2,  47,  105, -208         },
  { -189,  24, 117,  133, -134, -6     },
};
// The diagonal is zero because a like-against-like term is equal for both sides and would cancel
// in the final difference.
constexpr int ImbalanceOpp[6][6] = {
  {   0                                },
  {  36,   0                           },
  {   9,  63,   0                      },
  {  59,  65,  42,     0               },
  {  46,  39,  24,   -24,    0         },
  {  97, 100, -42,   137,  268,    0   },
};
// clang-format on

int imbalance_sum(const int own[6], const int opp[6]) {
  int sum = 0;
  for (int i = 0; i < 6; ++i) {
    if (!own[i]) continue;
    int v = 0;
    // Reading only j <= i counts each pair of kinds once. Five pawns beside a bishop pair, against
    // an opponent without the pair, give v = 40 * 1 + 38 * 5 = 230 and add 5 * 230 = 1150.
    for (int j = 0; j <= i; ++j) v += ImbalanceOwn[i][j] * own[j] + ImbalanceOpp[i][j] * opp[j];
    sum += own[i] * v;
  }
  return sum;
}

void piece_count_vector(const Position& pos, Color c, int v[6]) {
  // Slot 0 holds the pair as 0 or 1, so the weight rows line up only while Pawn to Queen are
  // numbered 1 to 5.
  v[0] = pos.count(c, Bishop) > 1;
  for (PieceType t = Pawn; t <= Queen; ++t) v[t] = pos.count(c, t);
}

// Generic scaling by pattern: a lone bishop with pawns, or a queen against a
// rook holding pawns.
void assign_generic_scaling(const Position& pos, MaterialCacheEntry& e, Color us) {
  const Color them = us ^ 1;
  if (pos.piece_material(us) == BishopValueMg && pos.count(us, Bishop) == 1 &&
      pos.count(us, Pawn) >= 1)
    e.scaling_evaluators[us] = &BishopAndPawnsEval[us];
  else if (!pos.count(us, Pawn) && pos.piece_material(us) == QueenValueMg &&
           pos.count(us, Queen) == 1 && pos.count(them, Rook) == 1 && pos.count(them, Pawn) >= 1)
    e.scaling_evaluators[us] = &QueenVsRookAndPawnsEval[us];
}

// A side without pawns rarely wins unless it is well ahead in material.
void set_pawnless_scale_factor(const Position& pos, MaterialCacheEntry& e, Color us) {
  const Color them = us ^ 1;
  const Value own = pos.piece_material(us), other = pos.piece_material(them);
  // A rook against a rook has a difference of 0 and gets 14; a side with less than a rook gets 0.
  if (!pos.count(us, Pawn) && own - other <= BishopValueMg)
    e.default_scale_factors[us] = own < RookValueMg ? 0 : other <= BishopValueMg ? 4 : 14;
}

}  // namespace

MaterialCacheEntry& lookup_material_entry(const Position& pos, EvalState& state) {
  const Key key = pos.material_key();
  MaterialCacheEntry& e = state.material_cache[key & (MaterialCacheSize - 1)];
  if (e.key == key) return e;

  e.key = key;
  // The slot may still describe another configuration, and the early returns below skip later
  // fields, so everything they leave unset needs its neutral value first.
  e.value_evaluator = nullptr;
  e.scaling_evaluators[White] = e.scaling_evaluators[Black] = nullptr;
  e.imbalance = 0;
  e.default_scale_factors[White] = e.default_scale_factors[Black] = ScaleNormal;

  const int npm = std::clamp<int>(pos.piece_material(), EndgameLimit, MidgameLimit);
  // The clamp keeps the subtraction from going negative before the unsigned cast. The phase runs
  // from 0 at 3915 to 128 at 15258; material of 9586 gives 5671 * 128 / 11343 = 63.
  e.game_phase =
      static_cast<int>(unsigned(npm - EndgameLimit) * 128u / unsigned(MidgameLimit - EndgameLimit));

  if (!state.endgames.built()) state.endgames.build();
  if ((e.value_evaluator = state.endgames.find_value(key))) return e;

  // A lone king against enough material is mated by the generic rule.
  for (Color c : {White, Black})
    if (pos.count_of(c ^ 1) <= 1 && pos.piece_material(c) >= RookValueMg) {
      e.value_evaluator = &MateWithMaterialEval[c];
      return e;
    }

  if (const ScalingEvaluator* sf = state.endgames.find_scaling(key)) {
    e.scaling_evaluators[sf->strong_side] = sf;
    return e;
  }

  assign_generic_scaling(pos, e, White);
  assign_generic_scaling(pos, e, Black);

  // Pure pawn endings.
  if (!pos.piece_material() && pos.pieces(Pawn)) {
    if (!pos.count(Black, Pawn))
      e.scaling_evaluators[White] = &PawnsVsBareKingEval[White];
    else if (!pos.count(White, Pawn))
      e.scaling_evaluators[Black] = &PawnsVsBareKingEval[Black];
    else if (pos.count(White, Pawn) == 1 && pos.count(Black, Pawn) == 1) {
      // Either side may turn out to be the stronger one, so both get the evaluator.
      e.scaling_evaluators[White] = &PawnVsPawnEval[White];
      e.scaling_evaluators[Black] = &PawnVsPawnEval[Black];
    }
  }

  set_pawnless_scale_factor(pos, e, White);
  set_pawnless_scale_factor(pos, e, Black);

  int counts[2][6];
  piece_count_vector(pos, White, counts[White]);
  piece_count_vector(pos, Black, counts[Black]);
  // White's view. Division truncates toward zero, so swapping colours exactly negates the result;
  // the pair's own 1438 becomes 89.
  e.imbalance = static_cast<int16_t>(
      (imbalance_sum(counts[White], counts[Black]) - imbalance_sum(counts[Black], counts[White])) /
      16);
  return e;
}

ScaleFactor scaling_verdict(const MaterialCacheEntry& e, const Position& pos, Color c) {
  // The caller must have checked that c has an evaluator; ScaleNone means it has no opinion on
  // this position.
  const ScaleFactor sf = (*e.scaling_evaluators[c])(pos);
  return sf != ScaleNone ? sf : e.default_scale_factors[c];
}

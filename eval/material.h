// Material configuration terms cached by material key: game phase, imbalance,
// the specialised evaluators that apply and the default scale factors.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/endgame.h"

struct EvalCaches;

struct MaterialCacheEntry {
  Key key;
  const ValueEvaluator* value_evaluator;
  const ScalingEvaluator* scaling_evaluators[2];
  int16_t imbalance;
  uint8_t default_scale_factors[2];
  int game_phase;

  bool has_value_evaluator() const { return value_evaluator != nullptr; }
  Value evaluate(const Position& pos) const { return (*value_evaluator)(pos); }
  Score imbalance_score() const { return pack_score(imbalance, imbalance); }
};
static_assert(sizeof(MaterialCacheEntry) == (sizeof(void*) == 8 ? 40 : 32), "material cache slots stay compact");

constexpr int MaterialCacheSize = 8192;

MaterialCacheEntry& lookup_material_entry(const Position& pos, EvalCaches& caches);

// The scaling evaluator's verdict for c if it has one, else c's default.
// Most entries have none: their default is answered without a call.
ScaleFactor scaling_verdict(const MaterialCacheEntry& e, const Position& pos, Color c);
inline ScaleFactor entry_scale_factor(const MaterialCacheEntry& e, const Position& pos, Color c) {
  return e.scaling_evaluators[c] ? scaling_verdict(e, pos, c) : e.default_scale_factors[c];
}

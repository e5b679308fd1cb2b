// Specialised endgames: value evaluators that replace the evaluation for some
// material configurations, and scaling evaluators that shrink its end-game half.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "board/position.h"

enum EndgameCode : int {
  // Value evaluators.
  KNNK = 1,
  KNNKP,
  MateWithMaterial,
  KBNK,
  KPK,
  KRKP,
  KRKB,
  KRKN,
  KQKP,
  KQKR,
  ScalingCodes = 11,
  // Scaling evaluators.
  BishopAndPawns = 12,
  QueenVsRookAndPawns,
  KRPKR,
  KRPKB,
  KRPPKRP,
  PawnsVsBareKing,
  KBPKB,
  KBPPKB,
  KBPKN,
  KNPK,
  KNPKB,
  PawnVsPawn
};

// Value and ScaleFactor are both plain integers, so the two families share
// one base; which family an evaluator belongs to is decided by its code.
template <typename T>
struct EndgameBase {
  explicit EndgameBase(Color c) : strong_side(c), weak_side(c ^ 1) {}
  virtual ~EndgameBase() = default;
  // Value from the side to move's point of view, or a scale factor for the
  // strong side (ScaleNone when it has no verdict).
  virtual T operator()(const Position& pos) const = 0;

  Color strong_side, weak_side;
};

using ValueEvaluator = EndgameBase<Value>;
using ScalingEvaluator = EndgameBase<ScaleFactor>;

template <EndgameCode E, typename T = Value>
struct Endgame : EndgameBase<T> {
  explicit Endgame(Color c) : EndgameBase<T>(c) {}
  T operator()(const Position& pos) const override;
};

// Each code's rule lives in endgame.cpp.
template <>
Value Endgame<KNNK, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KNNKP, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<MateWithMaterial, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KBNK, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KPK, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KRKP, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KRKB, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KRKN, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KQKP, Value>::operator()(const Position& pos) const;
template <>
Value Endgame<KQKR, Value>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<BishopAndPawns, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<QueenVsRookAndPawns, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KRPKR, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KRPKB, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KRPPKRP, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<PawnsVsBareKing, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KBPKB, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KBPPKB, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KBPKN, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KNPK, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<KNPKB, ScaleFactor>::operator()(const Position& pos) const;
template <>
ScaleFactor Endgame<PawnVsPawn, ScaleFactor>::operator()(const Position& pos) const;

// The generic evaluators assigned by material pattern, one per strong colour.
extern const Endgame<MateWithMaterial, Value> MateWithMaterialEval[2];
extern const Endgame<BishopAndPawns, ScaleFactor> BishopAndPawnsEval[2];
extern const Endgame<QueenVsRookAndPawns, ScaleFactor> QueenVsRookAndPawnsEval[2];
extern const Endgame<PawnsVsBareKing, ScaleFactor> PawnsVsBareKingEval[2];
extern const Endgame<PawnVsPawn, ScaleFactor> PawnVsPawnEval[2];

// The material keys of the named endgames, mapped to their evaluators. Built
// per thread on first use, after the key tables exist.
class EndgameRegistry {
 public:
  const ValueEvaluator* find_value(Key k) const;
  const ScalingEvaluator* find_scaling(Key k) const;
  bool built() const { return built_; }
  void build();
  size_t size() const { return values_.size() + scalings_.size(); }

 private:
  template <EndgameCode E>
  void add(const std::string& code);

  std::map<Key, std::unique_ptr<ValueEvaluator>> values_;
  std::map<Key, std::unique_ptr<ScalingEvaluator>> scalings_;
  bool built_ = false;
};

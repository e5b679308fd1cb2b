// Per-thread evaluation caches: the pawn and material tables and the endgame
// registry. Each search thread owns one set, so nothing here is shared.
#pragma once

#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/pawns.h"

struct EvalCaches {
  PawnCacheEntry pawn_cache[PawnCacheSize] = {};
  MaterialCacheEntry material_cache[MaterialCacheSize] = {};
  EndgameRegistry endgames;

  // Warm the slots a move will need, so the evaluation finds them in cache.
  void prefetch_pawn_entry(Key pawn_key) const {
    __builtin_prefetch(&pawn_cache[pawn_key & (PawnCacheSize - 1)]);
  }
  void prefetch_material_entry(Key material_key) const {
    __builtin_prefetch(&material_cache[material_key & (MaterialCacheSize - 1)]);
  }
};

// Helpers for make_move, which knows the thread but not the cache layout.
// The Thread type is completed by search/thread.h; these are templates so that
// this header needs only its forward declaration.
template <typename ThreadT>
inline void prefetch_pawn_entry(const ThreadT* thread, Key pawn_key) {
  if (thread) thread->eval_caches.prefetch_pawn_entry(pawn_key);
}
template <typename ThreadT>
inline void prefetch_material_entry(const ThreadT* thread, Key material_key) {
  if (thread) thread->eval_caches.prefetch_material_entry(material_key);
}

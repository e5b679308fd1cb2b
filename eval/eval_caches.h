// Per-thread evaluation caches: the pawn and material tables and the endgame
// registry. Each search thread owns one set, so nothing here is shared.
#pragma once

#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/pawns.h"

// The tables carry no initialisers: a set lives in zero-filled storage (a
// Thread's, or a value-initialised one), and initialisers would make every
// construction write all 2.4 MB.
struct EvalCaches {
  PawnCacheEntry pawn_cache[PawnCacheSize];
  MaterialCacheEntry material_cache[MaterialCacheSize];
  EndgameRegistry endgames;

  // Warm the slots a move will need, so the evaluation finds them in cache.
  void prefetch_pawn_entry(Key pawn_key) const {
    const char* entry = reinterpret_cast<const char*>(&pawn_cache[pawn_key & (PawnCacheSize - 1)]);
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + 64);  // an entry spans two cache lines
  }
  void prefetch_material_entry(Key material_key) const {
    __builtin_prefetch(&material_cache[material_key & (MaterialCacheSize - 1)]);
  }
};

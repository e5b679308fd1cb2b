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
};

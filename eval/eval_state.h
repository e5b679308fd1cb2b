// What the evaluation keeps per search thread: the pawn and material caches,
// the endgame registry, the optimism and the network's accumulators. Each search thread holds one state,
// so nothing here is shared; a position reaches its thread's state through
// the board's hook record.
#pragma once

#include "board/thread_hooks.h"
#include "board/types.h"
#include "eval/accumulator.h"
#include "eval/endgame.h"
#include "eval/material.h"
#include "eval/pawns.h"

// The tables carry no initialisers: a state lives in zero-filled storage (a
// search thread's, or a value-initialised one), and initialisers would make
// every construction write all 3.4 MB.
struct EvalState {
  PawnCacheEntry pawn_cache[PawnCacheSize];
  MaterialCacheEntry material_cache[MaterialCacheSize];
  EndgameRegistry endgames;
  // Packed bonus added to every evaluation with this state, from white's
  // point of view; the search sets it to favour the root side to move.
  Score optimism;
  // The network's accumulators of the thread's positions; last, so that a
  // thread evaluating without the network never touches their pages.
  AccumulatorStack accumulators;
};

// Points a hook record at the state: the positions made with the record
// evaluate with it, and their moves warm its cache slots.
inline void attach_eval_state(ThreadHooks& hooks, EvalState& state) {
  hooks.eval_state = &state;
  hooks.pawn_slots = reinterpret_cast<const char*>(state.pawn_cache);
  hooks.material_slots = reinterpret_cast<const char*>(state.material_cache);
  hooks.pawn_slot_mask = PawnCacheSize - 1;
  hooks.material_slot_mask = MaterialCacheSize - 1;
  hooks.pawn_slot_size = sizeof(PawnCacheEntry);
  hooks.material_slot_size = sizeof(MaterialCacheEntry);
}

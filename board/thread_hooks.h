// What the board needs of the thread that owns a position: the node counter
// every move bumps, the per-thread cache slots and hash slot a move should
// warm, and the evaluation state the position is evaluated with. The search
// thread derives from this record and fills it; the board sees nothing else
// of the thread, and only hands the evaluation state on.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "board/types.h"

// The search's thread and the evaluation's per-thread state. The board only
// stores the pointers and hands them back.
struct Thread;
struct EvalState;

struct ThreadHooks {
  // The node counter is written only by this thread: a relaxed load and store
  // instead of a locked add keeps the node path cheap.
  void count_node() {
    nodes.store(nodes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  void prefetch_pawn_entry(Key pawn_key) const {
    const char* entry = pawn_slots + (pawn_key & pawn_slot_mask) * pawn_slot_size;
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + 64);  // a pawn entry spans two cache lines
  }
  void prefetch_material_entry(Key material_key) const {
    __builtin_prefetch(material_slots + (material_key & material_slot_mask) * material_slot_size);
  }
  void prefetch_hash_slot(Key key) const {
    if (hash_prefetch) hash_prefetch(key);
  }

  std::atomic<uint64_t> nodes{0};
  // The slot arrays of the thread's pawn and material caches: slot i of a
  // cache starts at slots + i * slot_size, and the mask picks i from a key.
  const char* pawn_slots = nullptr;
  const char* material_slots = nullptr;
  uint64_t pawn_slot_mask = 0;
  uint64_t material_slot_mask = 0;
  size_t pawn_slot_size = 0;
  size_t material_slot_size = 0;
  // Warms the shared hash table's slot of a key.
  void (*hash_prefetch)(Key key) = nullptr;
  Thread* owner = nullptr;
  EvalState* eval_state = nullptr;
};

// The transposition table shared by every search thread. Entries are read and
// written without locks: a torn or foreign entry is harmless because every
// move taken from it is checked before use and only 16 key bits are compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/types.h"

enum Bound : uint8_t { BoundNone = 0, BoundUpper = 1, BoundLower = 2, BoundExact = 3 };

// Depth of an entry that holds only a static evaluation; never cuts off.
constexpr Depth DepthEvalOnly = -6;

struct HashEntry {
  uint16_t key_tag;
  uint16_t stored_move;
  int16_t stored_value;
  int16_t stored_eval;
  uint8_t age_bound;
  int8_t stored_depth;

  Move move() const { return stored_move; }
  Value value() const { return stored_value; }
  Value eval() const { return stored_eval; }
  Depth depth() const { return stored_depth; }
  int bound() const { return age_bound & 3; }
  bool is_pv() const { return (age_bound & 4) != 0; }

  // Arguments in the order of the table's contract: key, value, PV flag,
  // bound, depth, move, static evaluation.
  void save(Key key, Value value, bool pv, int bound, Depth depth, Move move, Value eval);
};
static_assert(sizeof(HashEntry) == 10, "HashEntry is 10 bytes");

struct HashBucket {
  HashEntry entry[3];
  char padding[2];
};
static_assert(sizeof(HashBucket) == 32, "HashBucket is 32 bytes");

struct TranspositionTable {
  std::string file_name = "hash.hsh";
  uint64_t size_mb = 0;
  bool in_large_pages = false;
  uint64_t cluster_count = 0;
  HashBucket* table = nullptr;
  void* block = nullptr;
  uint8_t generation_byte = 0;

  // An entry of the key's cluster and whether it holds this key.
  HashEntry* probe(Key key, bool& found) const;
  HashBucket* bucket_of(Key key) const {
    return &table[(static_cast<uint64_t>(static_cast<uint32_t>(key)) * cluster_count) >> 32];
  }
  void prefetch(Key key) const { __builtin_prefetch(bucket_of(key)); }
  // Once per search; an infinite search restarts the generations at 8.
  void advance_generation(bool infinite);
  int fill_permille() const;
  // Size in MB; 0 re-applies the stored size (and the page mode).
  void resize(uint64_t mb);
  // Zeroes the table with "Threads" workers.
  void clear();
};

extern TranspositionTable TT;

// Mate scores are stored relative to the node, so they stay true wherever the
// position is met again.
inline Value to_stored_value(Value v, int ply) {
  return v >= MateBoundValue ? v + ply : v <= -MateBoundValue ? v - ply : v;
}
inline Value from_stored_value(Value v, int ply) {
  return v == NoValue ? NoValue
         : v >= MateBoundValue ? v - ply
         : v <= -MateBoundValue ? v + ply
                                : v;
}

// The transposition table shared by every search thread. Entries are read and
// written without locks: a torn or foreign entry is harmless because every
// move taken from it is checked before use and only 16 key bits are compared.
//
// These races are part of the design. A thread sanitizer reports them (probe,
// save, the clear workers and a save to file during a search all touch entries
// other threads are reading); every reader validates what it takes: moves are
// tested for legality, values and evaluations are hints, and nothing indexes
// memory with a stored field. Only the table's size, block and pointer are
// never changed while a search runs: whoever resizes, clears or loads the
// table waits for the main search thread to be idle first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "board/types.h"

enum Bound : uint8_t { BoundNone = 0, BoundUpper = 1, BoundLower = 2, BoundExact = 3 };

// The age_bound byte of an entry: the bound in the low two bits, the PV flag
// above it, and the generation of the last search that wrote or found the
// entry in the top five bits, so that a generation advances by eight.
constexpr uint8_t BoundBits = 0x03;
constexpr uint8_t PvBit = 0x04;
constexpr uint8_t GenerationBits = 0xF8;
constexpr uint8_t GenerationStep = 0x08;
static_assert((BoundBits | PvBit | GenerationBits) == 0xFF && GenerationStep == (PvBit << 1),
              "the age_bound byte is fully used");
// The age of an entry in generation steps is (GenerationCycle + generation -
// age_bound) masked by GenerationBits: the cycle keeps the difference positive
// and soaks up the bound and PV bits, so they never borrow from the age.
constexpr int GenerationCycle = 256 + (BoundBits | PvBit);

// Depth of an entry that holds only a static evaluation; never cuts off.
constexpr Depth DepthEvalOnly = -6;

// The largest table "Hash" accepts, in MB; hash files beyond it are refused.
constexpr uint64_t MaxHashMb = 131072;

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
  Bound bound() const { return static_cast<Bound>(age_bound & BoundBits); }
  bool is_pv() const { return (age_bound & PvBit) != 0; }
  uint8_t generation() const { return age_bound & GenerationBits; }

  // Arguments in the order of the table's contract: key, value, PV flag,
  // bound, depth, move, static evaluation. The bound is a Bound, so a depth
  // in its place does not compile.
  void save(Key key, Value value, bool pv, Bound bound, Depth depth, Move move, Value eval);
};

struct HashBucket {
  HashEntry entry[3];
  char padding[2];
};

// The hash file is the raw image of the cluster array, so these positions are
// the file format as well as the memory layout.
static_assert(sizeof(HashEntry) == 10, "HashEntry is 10 bytes");
static_assert(offsetof(HashEntry, key_tag) == 0 && offsetof(HashEntry, stored_move) == 2 &&
                  offsetof(HashEntry, stored_value) == 4 && offsetof(HashEntry, stored_eval) == 6 &&
                  offsetof(HashEntry, age_bound) == 8 && offsetof(HashEntry, stored_depth) == 9,
              "HashEntry fields at their file offsets");
static_assert(sizeof(HashBucket) == 32, "HashBucket is 32 bytes");
static_assert(offsetof(HashBucket, padding) == 30, "three entries, then two bytes of padding");

constexpr uint64_t ClusterSize = sizeof(HashBucket);
constexpr uint64_t ClustersPerMb = (uint64_t(1) << 20) / ClusterSize;

// The workers that zero the table: count of them, each of which first calls
// bind (when given) with its number, so that on a large machine it touches
// the memory of its own node.
struct ClearWorkers {
  uint64_t count = 1;
  void (*bind)(uint64_t worker) = nullptr;
};

// Callers wait for the search to be idle before resize, clear or a load:
// only the table's size, block and pointer must never change under a search.
struct TranspositionTable {
  std::string file_name = "hash.hsh";
  uint64_t size_mb = 0;
  bool in_large_pages = false;
  uint64_t cluster_count = 0;
  HashBucket* table = nullptr;  // 64-byte aligned: a cluster never straddles a cache line
  void* block = nullptr;
  uint8_t generation_byte = 0;
  // Set by every clear (and so by resize): the block is zero and nothing has
  // written it since, so the next clear has nothing to do. A store, a new
  // generation, a probe that changes an entry and a load unset it.
  bool fresh_block = false;

  // An entry of the key's cluster and whether it holds this key.
  HashEntry* probe(Key key, bool& found);
  HashBucket* bucket_of(Key key) const {
    return &table[(static_cast<uint64_t>(static_cast<uint32_t>(key)) * cluster_count) >> 32];
  }
  void prefetch(Key key) const { __builtin_prefetch(bucket_of(key)); }
  // Once per search; an infinite search restarts the generations at the
  // first step.
  void advance_generation(bool infinite);
  int fill_permille() const;
  // Size in MB; 0 re-applies the stored size (and the page mode). Large pages
  // are used when asked for and the system grants them. A size the system
  // cannot give keeps the current table (or, before there is one, the largest
  // halving that can be had). A new table is zeroed by the workers.
  void resize(uint64_t mb, bool large_pages = false, ClearWorkers workers = {});
  void clear(ClearWorkers workers = {});
};

extern TranspositionTable TT;

inline HashEntry* TranspositionTable::probe(Key key, bool& found) {
  HashEntry* const entries = bucket_of(key)->entry;
  const uint16_t tag = static_cast<uint16_t>(key >> 48);

  // An empty slot or our own key: refresh its generation and hand it out.
  // The byte is written only when the generation changes: an entry found
  // again in the same search is only read, so its cache line is not taken
  // from the other threads that read it too.
  for (int i = 0; i < 3; ++i) {
    const uint16_t stored = entries[i].key_tag;
    if (stored == 0 || stored == tag) {
      const uint8_t age_bound = entries[i].age_bound;
      const uint8_t refreshed =
          static_cast<uint8_t>((age_bound & (BoundBits | PvBit)) | generation_byte);
      if (refreshed != age_bound) {
        entries[i].age_bound = refreshed;
        if (fresh_block) fresh_block = false;
      }
      found = stored != 0;
      return &entries[i];
    }
  }

  // All three hold other keys: the victim is the least worth, depth minus
  // eight per generation of age (modulo 32 generations); ties keep the first.
  auto worth = [this](const HashEntry& e) {
    return int(e.stored_depth) -
           ((GenerationCycle + int(generation_byte) - int(e.age_bound)) & GenerationBits);
  };
  HashEntry* victim = &entries[0];
  for (int i = 1; i < 3; ++i)
    if (worth(entries[i]) < worth(*victim)) victim = &entries[i];
  found = false;
  return victim;
}

inline void HashEntry::save(Key key, Value value, bool pv, Bound bound, Depth depth, Move move,
                            Value eval) {
  const uint16_t tag = static_cast<uint16_t>(key >> 48);
  // Only ever true outside a search: a search advances the generation first.
  if (TT.fresh_block) TT.fresh_block = false;

  // A move-less save of the same position keeps the move it had.
  if (move != NoMove)
    stored_move = static_cast<uint16_t>(move);
  else if (tag != key_tag)
    stored_move = 0;

  // A clearly shallower bound never overwrites a deeper result of the same key.
  if (tag == key_tag && bound != BoundExact && depth < stored_depth - 3) return;

  key_tag = tag;
  stored_value = static_cast<int16_t>(value);
  stored_eval = static_cast<int16_t>(eval);
  // Depths past the byte's range (tablebase results, iterations near the ply
  // limit) are kept as the deepest storable one rather than wrapping negative.
  stored_depth = static_cast<int8_t>(depth < 127 ? depth : 127);
  age_bound = static_cast<uint8_t>((pv ? PvBit : 0) | TT.generation_byte | bound);
}

// Mate scores are stored relative to the node, so they stay true wherever the
// position is met again.
inline Value to_stored_value(Value v, int ply) {
  return v >= MateBoundValue ? v + ply : v <= -MateBoundValue ? v - ply : v;
}
inline Value from_stored_value(Value v, int ply) {
  return v == NoValue           ? NoValue
         : v >= MateBoundValue  ? v - ply
         : v <= -MateBoundValue ? v + ply
                                : v;
}

#include "tt/transposition_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace {

// Keys with low half 0 all land in cluster 0; the tag is the top 16 bits.
Key key_in_cluster0(uint16_t tag) { return Key(tag) << 48; }

// The low half that sends a key to cluster i of a table of count clusters.
Key key_in_cluster(uint64_t i, uint64_t count, uint16_t tag) {
  uint64_t low = ((i << 32) + count - 1) / count;
  return (Key(tag) << 48) | low;
}

class TranspositionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TT.resize(1);
    TT.clear();
    TT.generation_byte = 0;
  }

  // Probes and saves the way the search does: into the entry probe chose.
  static HashEntry* store(Key key, Depth depth, Bound bound = BoundLower, Move move = 100) {
    bool found;
    HashEntry* e = TT.probe(key, found);
    e->save(key, 50, false, bound, depth, move, 7);
    return e;
  }
  static size_t nonzero_bytes() {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(TT.table);
    size_t nonzero = 0;
    for (size_t i = 0; i < TT.cluster_count * sizeof(HashBucket); ++i) nonzero += bytes[i] != 0;
    return nonzero;
  }
};

// A depth passed where the bound goes must not compile.
static_assert(!std::is_convertible_v<Depth, Bound>, "a depth does not pass for a bound");

TEST_F(TranspositionTableTest, SavedEntryIsFoundWithItsFields) {
  Key key = key_in_cluster0(0x1234);
  bool found = true;
  HashEntry* e = TT.probe(key, found);
  EXPECT_FALSE(found);
  e->save(key, -31000, true, BoundExact, 12, 0x0ABC, -45);

  HashEntry* again = TT.probe(key, found);
  ASSERT_TRUE(found);
  EXPECT_EQ(again, e);
  EXPECT_EQ(again->move(), 0x0ABC);
  EXPECT_EQ(again->value(), -31000);
  EXPECT_EQ(again->eval(), -45);
  EXPECT_EQ(again->depth(), 12);
  EXPECT_EQ(again->bound(), BoundExact);
  EXPECT_TRUE(again->is_pv());
}

// Tablebase results are saved at depth + 6 up to 199, beyond the byte: they
// must stay the deepest entries instead of wrapping to negative depths.
TEST_F(TranspositionTableTest, DepthsBeyondTheByteAreKeptAsTheDeepest) {
  for (Depth d : {127, 128, 199}) {
    Key key = key_in_cluster0(0x4321);
    HashEntry* e = store(key, d, BoundExact);
    EXPECT_EQ(e->depth(), 127) << d;
  }
}

TEST_F(TranspositionTableTest, KeyTagZeroIsNeverFound) {
  Key zero_tag = 0x0000FFFF00000000ull;  // cluster 0, tag 0
  bool found = true;
  HashEntry* e = TT.probe(zero_tag, found);
  EXPECT_FALSE(found);
  EXPECT_EQ(e, &TT.bucket_of(zero_tag)->entry[0]);
  e->save(zero_tag, 10, false, BoundExact, 5, 200, 0);
  EXPECT_EQ(TT.probe(zero_tag, found), e);
  EXPECT_FALSE(found);

  // With all three entries taken by other keys, it gets the victim.
  store(key_in_cluster0(1), 9);
  store(key_in_cluster0(2), 3);
  store(key_in_cluster0(3), 9);
  EXPECT_EQ(TT.probe(zero_tag, found), &TT.bucket_of(zero_tag)->entry[1]);
  EXPECT_FALSE(found);
}

TEST_F(TranspositionTableTest, MovelessSaveKeepsTheMoveOfTheSameKey) {
  Key key = key_in_cluster0(7);
  HashEntry* e = store(key, 8, BoundLower, 321);
  e->save(key, 60, false, BoundUpper, 9, NoMove, 3);
  EXPECT_EQ(e->move(), 321);
  EXPECT_EQ(e->depth(), 9);

  // A different key takes the entry over without a move.
  e->save(key_in_cluster0(8), 60, false, BoundUpper, 9, NoMove, 3);
  EXPECT_EQ(e->move(), NoMove);
  EXPECT_EQ(e->key_tag, 8);
}

TEST_F(TranspositionTableTest, ShallowerNonExactSaveChangesOnlyTheMove) {
  struct Case {
    Depth depth;
    Bound bound;
    bool overwrites;
  };
  // Stored at depth 10: four plies shallower is kept unless exact.
  const Case cases[] = {{6, BoundLower, false}, {6, BoundUpper, false}, {-6, BoundNone, false},
                        {6, BoundExact, true},  {7, BoundLower, true},  {11, BoundUpper, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depth);
    SetUp();
    Key key = key_in_cluster0(42);
    HashEntry* e = store(key, 10, BoundLower, 111);
    e->save(key, -20, false, c.bound, c.depth, 222, 5);
    EXPECT_EQ(e->move(), 222);
    EXPECT_EQ(e->depth(), c.overwrites ? c.depth : 10);
    EXPECT_EQ(e->value(), c.overwrites ? -20 : 50);
    EXPECT_EQ(e->bound(), c.overwrites ? c.bound : BoundLower);
  }
}

TEST_F(TranspositionTableTest, ProbeRefreshesTheGenerationOfAFoundEntryOnly) {
  Key key = key_in_cluster0(5);
  HashEntry* e = store(key, 4, BoundExact);
  TT.advance_generation(false);
  bool found;
  TT.probe(key, found);
  EXPECT_EQ(e->age_bound, GenerationStep | BoundExact);

  // A victim is handed out as it was.
  store(key_in_cluster0(6), 4);
  store(key_in_cluster0(9), 4);
  TT.advance_generation(false);
  HashEntry* victim = TT.probe(key_in_cluster0(77), found);
  EXPECT_FALSE(found);
  EXPECT_EQ(victim->generation(), GenerationStep);
}

TEST_F(TranspositionTableTest, VictimIsTheLeastWorth) {
  struct Case {
    Depth depth[3];
    int age[3];  // generations since the entry was written
    int victim;
  };
  // Worth is depth minus eight per generation of age, modulo 32 generations.
  const Case cases[] = {
      {{5, 5, 5}, {0, 0, 0}, 0},    // ties keep the first
      {{5, 3, 4}, {0, 0, 0}, 1},    //
      {{5, 6, 4}, {0, 0, 0}, 2},    //
      {{20, 5, 5}, {2, 0, 0}, 0},   // 20 - 16 is below 5
      {{20, 5, 5}, {1, 0, 0}, 1},   // 20 - 8 is not
      {{5, 5, 4}, {0, 1, 0}, 1},    // age beats one ply of depth
      {{5, 5, 5}, {32, 0, 0}, 0},   // 32 generations old ranks like current: tie
      {{6, 5, 5}, {32, 0, 0}, 1},   //
      {{14, 5, 5}, {33, 0, 0}, 1},  // 33 old counts as one
      {{0, -6, 0}, {0, 0, 0}, 1},   // evaluation-only entries go first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    SetUp();
    // Write the oldest entries first; each generation step is one search.
    int oldest = std::max({c.age[0], c.age[1], c.age[2]});
    for (int g = oldest; g >= 0; --g) {
      for (int i = 0; i < 3; ++i)
        if (c.age[i] == g) {
          HashEntry& e = TT.bucket_of(0)->entry[i];
          e.save(key_in_cluster0(uint16_t(i + 1)), 0, false, BoundLower, c.depth[i], 1, 0);
        }
      if (g > 0) TT.advance_generation(false);
    }
    bool found;
    HashEntry* victim = TT.probe(key_in_cluster0(99), found);
    EXPECT_FALSE(found);
    EXPECT_EQ(victim - TT.bucket_of(0)->entry, c.victim);
  }
}

TEST_F(TranspositionTableTest, GenerationsAdvanceByEightAndInfiniteRestartsAtEight) {
  TT.advance_generation(false);
  EXPECT_EQ(TT.generation_byte, 8);
  TT.generation_byte = 248;
  TT.advance_generation(false);
  EXPECT_EQ(TT.generation_byte, 0);
  TT.generation_byte = 136;
  TT.advance_generation(true);
  EXPECT_EQ(TT.generation_byte, 8);
  TT.advance_generation(false);
  EXPECT_EQ(TT.generation_byte, 16);
}

TEST_F(TranspositionTableTest, FillPermilleCountsTheCurrentGeneration) {
  TT.advance_generation(false);
  EXPECT_EQ(TT.fill_permille(), 0);
  // Every entry of the first 333 clusters, written now.
  for (uint64_t i = 0; i < 333; ++i)
    for (uint16_t tag = 1; tag <= 3; ++tag) store(key_in_cluster(i, TT.cluster_count, tag), 1);
  EXPECT_EQ(TT.fill_permille(), 1000);
  // Entries beyond the sample do not count.
  store(key_in_cluster(400, TT.cluster_count, 1), 1);
  EXPECT_EQ(TT.fill_permille(), 1000);
  // A new generation makes them old; probing brings one back.
  TT.advance_generation(false);
  EXPECT_EQ(TT.fill_permille(), 0);
  bool found;
  TT.probe(key_in_cluster(0, TT.cluster_count, 2), found);
  EXPECT_TRUE(found);
  EXPECT_EQ(TT.fill_permille(), 1);
  TT.clear();
  EXPECT_EQ(TT.fill_permille(), 0);
}

// Every worker zeroes its share (the last one the rest), after its binding.
std::atomic<int> BoundWorkers{0};

TEST_F(TranspositionTableTest, ClearZeroesEveryClusterWithAnyWorkerCount) {
  for (uint64_t workers : {0, 1, 3, 9}) {
    SCOPED_TRACE(workers);
    std::memset(static_cast<void*>(TT.table), 0xA5, TT.cluster_count * sizeof(HashBucket));
    TT.fresh_block = false;  // written behind the table's back
    BoundWorkers = 0;
    TT.clear(ClearWorkers{workers, [](uint64_t) { ++BoundWorkers; }});
    EXPECT_EQ(BoundWorkers, std::max<int>(int(workers), 1));
    EXPECT_EQ(nonzero_bytes(), 0u);
  }
}

// A new block, and a cleared one, is zero and the next clear may skip the
// work, but never once something has written it.
TEST_F(TranspositionTableTest, ClearAfterAWriteToAZeroTableZeroesIt) {
  const std::pair<const char*, void (*)()> writes[] = {
      {"store", [] { store(key_in_cluster(5, TT.cluster_count, 9), 4); }},
      {"new generation, then a probe", [] {
         TT.advance_generation(false);
         bool found;
         TT.probe(key_in_cluster(7, TT.cluster_count, 3), found);
       }},
      // A table cleared after a search keeps its generation: a probe stamps
      // it on the empty slot it hands out.
      {"probe in a later generation", [] {
         TT.generation_byte = 3 * GenerationStep;
         bool found;
         TT.probe(key_in_cluster(9, TT.cluster_count, 4), found);
       }},
  };
  uint64_t mb = 1;
  for (bool new_block : {true, false})
    for (const auto& [name, write] : writes) {
      SCOPED_TRACE(std::string(name) + (new_block ? " into a new table" : " after a clear"));
      if (new_block) {
        mb = mb == 1 ? 2 : 1;
        TT.resize(mb);
      } else {
        store(key_in_cluster(3, TT.cluster_count, 5), 2);
        TT.clear();
      }
      write();
      TT.clear();
      EXPECT_EQ(nonzero_bytes(), 0u);
    }
}

TEST_F(TranspositionTableTest, ResizeKeepsContentsWhenTheSizeStays) {
  EXPECT_EQ(TT.cluster_count, 32768u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TT.table) % 64, 0u);
  Key key = key_in_cluster(1234, TT.cluster_count, 77);
  store(key, 10);
  bool found;
  TT.resize(1);
  TT.probe(key, found);
  EXPECT_TRUE(found);
  TT.resize(0);  // re-applies the stored size and page mode
  TT.probe(key, found);
  EXPECT_TRUE(found);

  TT.resize(2);
  EXPECT_EQ(TT.size_mb, 2u);
  EXPECT_EQ(TT.cluster_count, 65536u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(TT.table) % 64, 0u);
  TT.probe(key, found);
  EXPECT_FALSE(found);
}

TEST(TranspositionTableResize, ZeroBeforeAnySizeDoesNothing) {
  TranspositionTable table;
  table.resize(0);
  EXPECT_EQ(table.table, nullptr);
  EXPECT_EQ(table.size_mb, 0u);
  EXPECT_EQ(table.cluster_count, 0u);
  EXPECT_EQ(table.fill_permille(), 0);
}

TEST(MateScoreConversion, StoredRelativeToTheNode) {
  struct Case {
    Value value;
    int ply;
    Value stored;
  };
  const Case cases[] = {{MateValue - 5, 3, MateValue - 2},
                        {-MateValue + 5, 3, -MateValue + 2},
                        {MateBoundValue, 4, MateBoundValue + 4},
                        {-MateBoundValue, 4, -MateBoundValue - 4},
                        {MateBoundValue - 1, 4, MateBoundValue - 1},
                        {0, 9, 0},
                        {-250, 9, -250}};
  for (const Case& c : cases) {
    EXPECT_EQ(to_stored_value(c.value, c.ply), c.stored);
    EXPECT_EQ(from_stored_value(c.stored, c.ply), c.value);
  }
  EXPECT_EQ(from_stored_value(NoValue, 7), NoValue);
}

}  // namespace

#include "tt/transposition_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/console.h"
#include "platform/memory.h"
#include "platform/native_thread.h"

TranspositionTable TT;

namespace {

// Zeroing memory needs no deep stack.
constexpr size_t ClearThreadStackSize = size_t(1) << 20;
// One worker per search thread, and there are at most 512 of those.
constexpr uint64_t MaxClearWorkers = 512;

// Whether the system offers large pages: -1 not asked yet, then 1 or 0. The
// answer does not change while the engine runs, so it is asked once.
int large_page_state = -1;

bool large_pages_granted() {
  if (large_page_state < 0) {
    const LargePageSupport support = large_page_support();
    if (support == LargePageSupport::NoPrivilege) sync_println("No Privilege for LargePages");
    large_page_state = support == LargePageSupport::Offered ? 1 : 0;
  }
  return large_page_state == 1;
}

struct TableBlock {
  void* block = nullptr;
  bool large = false;
};

// A block of count clusters: large pages when asked for and granted, else
// ordinary pages. Both come page-aligned and zero-filled from the system.
TableBlock allocate_block(uint64_t count, uint64_t mb, bool large) {
  // A table larger than the address space (a 32-bit one) cannot be had.
  if (count > SIZE_MAX / ClusterSize) return {};
  size_t bytes = static_cast<size_t>(count * ClusterSize);
  if (large) {
    if (void* block = allocate_large_pages(bytes)) {
      sync_println("info string Hash LargePages " + std::to_string(bytes >> 20) + " Mb");
      return {block, true};
    }
    std::cerr << "Failed to allocate " << mb
              << "MB Large Page Memory for transposition table, switching to default" << std::endl;
  }
  return {allocate_zeroed_pages(bytes), false};
}

void release_block(void* block, uint64_t count, bool large) {
  size_t bytes = static_cast<size_t>(count * ClusterSize);
  if (large)
    free_large_pages(block, bytes);
  else
    free_pages(block, bytes);
}

HashBucket* aligned_table(void* block) {
  uintptr_t address = reinterpret_cast<uintptr_t>(block);
  return reinterpret_cast<HashBucket*>((address + 63) & ~uintptr_t(63));
}

struct ClearJob {
  HashBucket* begin;
  uint64_t count;
  uint64_t index;
  void (*bind)(uint64_t worker);
  // The range is zero already (a new block): only its pages are faulted in.
  bool zero;
  NativeThread thread;
};

void clear_range(void* arg) {
  ClearJob& job = *static_cast<ClearJob*>(arg);
  if (job.bind) job.bind(job.index);
  const size_t bytes = static_cast<size_t>(job.count * ClusterSize);
  if (job.zero)
    fault_in_pages(job.begin, bytes);
  else
    std::memset(static_cast<void*>(job.begin), 0, bytes);
}

// Zeroes the table with the workers, each its share; a table known to be
// zero only has its pages faulted in.
void clear_with_workers(HashBucket* table, uint64_t cluster_count, ClearWorkers workers,
                        bool zero) {
  uint64_t n = std::clamp<uint64_t>(workers.count, 1, MaxClearWorkers);
  uint64_t share = cluster_count / n;

  std::vector<ClearJob> jobs(n);
  for (uint64_t i = 0; i < n; ++i) {
    uint64_t count = i == n - 1 ? cluster_count - i * share : share;
    jobs[i] = ClearJob{table + i * share, count, i, workers.bind, zero, NativeThread{}};
  }
  // A worker the system refuses to start leaves its share to this thread.
  for (ClearJob& job : jobs)
    if (!start_native_thread(job.thread, clear_range, &job, ClearThreadStackSize))
      clear_range(&job);
  for (ClearJob& job : jobs)
    if (job.thread.started) join_native_thread(job.thread);
}

}  // namespace

void TranspositionTable::advance_generation(bool infinite) {
  fresh_block = false;
  generation_byte =
      infinite ? GenerationStep : static_cast<uint8_t>(generation_byte + GenerationStep);
}

int TranspositionTable::fill_permille() const {
  if (!table) return 0;
  uint64_t clusters = std::min<uint64_t>(333, cluster_count);
  int count = 0;
  for (uint64_t i = 0; i < clusters; ++i)
    for (const HashEntry& e : table[i].entry) count += e.generation() == generation_byte;
  return count * 1000 / 999;
}

void TranspositionTable::resize(uint64_t mb, bool large_pages, ClearWorkers workers) {
  if (mb == 0) mb = size_mb;
  if (mb == 0) return;
  mb = std::min(mb, MaxHashMb);

  bool large = large_pages && large_pages_granted();
  uint64_t count = mb * ClustersPerMb;
  // Same size and same kind of pages: the table and its contents stay.
  if (count == cluster_count && large == in_large_pages && block) {
    size_mb = mb;
    return;
  }

  // The new block is obtained before the old one goes, so a refusal leaves
  // the engine with the table it had. Without one yet, halve until a size
  // can be had rather than end the session.
  TableBlock fresh = allocate_block(count, mb, large);
  if (!fresh.block) {
    std::cerr << "Failed to allocate " << mb << "MB for transposition table." << std::endl;
    // The GUI reads standard output only: tell it the size that stays.
    sync_println("info string Failed to allocate " + std::to_string(mb) +
               "MB for transposition table" +
               (block ? ", Hash stays " + std::to_string(size_mb) + " MB" : ""));
    if (block) return;
    while (!fresh.block && mb > 1) {
      mb /= 2;
      count = mb * ClustersPerMb;
      fresh = allocate_block(count, mb, false);
    }
    if (!fresh.block) std::exit(1);
  }

  if (block) release_block(block, cluster_count, in_large_pages);
  block = fresh.block;
  in_large_pages = fresh.large;
  cluster_count = count;
  size_mb = mb;
  table = aligned_table(block);
  // The block comes zero from the system; the workers fault its pages in
  // now, while the GUI waits for "readyok", instead of inside the first timed
  // search (and bound workers place the pages of their own node). Writing
  // the zeros again would only double the cost. The next clear then has
  // nothing to do.
  clear_with_workers(table, cluster_count, workers, true);
  fresh_block = true;
}

void TranspositionTable::clear(ClearWorkers workers) {
  if (!table) return;
  // A table that is zero and unwritten since would only have every page
  // touched for nothing: the start-up clear after the first sizing, and
  // "ucinewgame" before any search, cost nothing.
  if (fresh_block) return;
  clear_with_workers(table, cluster_count, workers, false);
  fresh_block = true;
}

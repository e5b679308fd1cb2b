#include "platform/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/page_writes.h"

// Under AddressSanitizer the leak checker scans the heap, the stacks and the
// program's data for pointers, but not anonymous mappings. Objects kept in
// these pages (the search threads) hold vectors on the heap, which it would
// then report as leaked: the pages are registered as places to scan.
#if defined(__SANITIZE_ADDRESS__)
#define TOLMARIN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TOLMARIN_LEAK_CHECK 1
#endif
#endif
#ifdef TOLMARIN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr size_t HugePageSize = size_t(2) << 20;

// Rounds up to whole huge pages: 3 MiB becomes 4 MiB, while 4 MiB stays 4 MiB.
size_t huge_page_multiple(size_t size) { return (size + HugePageSize - 1) & ~(HugePageSize - 1); }

// Registers a block with the leak checker (on) or takes it off again.
void scan_for_leaks(void* block, size_t size, bool on) {
#ifdef TOLMARIN_LEAK_CHECK
  if (on)
    __lsan_register_root_region(block, size);
  else
    __lsan_unregister_root_region(block, size);
#else
  (void)block, (void)size, (void)on;
#endif
}

}  // namespace

void* allocate_zeroed_pages(size_t size) {
  if (size == 0) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  scan_for_leaks(block, size, true);
  return block;
}

void zero_pages(void* start, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = reinterpret_cast<uintptr_t>(start), end = begin + size;
  // Only whole pages can be dropped, so the start rounds up and the end down: with 4096-byte
  // pages, 5000 to 13000 gives 8192 to 12288. A range holding no whole page is cleared by memset.
  uintptr_t first = (begin + page - 1) & ~(page - 1), last = end & ~(page - 1);
  if (first >= last || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
    std::memset(start, 0, size);
    return;
  }
  std::memset(start, 0, first - begin);
  std::memset(reinterpret_cast<void*>(last), 0, end - last);
}

void fault_in_pages(void* start, size_t size) {
  if (size == 0) return;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#ifdef MADV_POPULATE_WRITE
  // madvise demands a page-aligned start, so this rounds down.
  const uintptr_t begin = reinterpret_cast<uintptr_t>(start) & ~(page - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  if (madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE) == 0) return;
#endif
  // Kernels before 5.14 have no such call.
  write_each_page(start, size, page);
}

void free_pages(void* block, size_t size) {
  if (!block) return;
  scan_for_leaks(block, size, false);
  munmap(block, size);
}

LargePageSupport large_page_support() {
  // "always [madvise] never": the bracketed word is the mode in force; a
  // kernel without the file has no transparent huge pages.
  std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
  if (!file) return LargePageSupport::NotOffered;
  char text[128] = {};
  size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const bool offered = std::strstr(text, "[always]") || std::strstr(text, "[madvise]");
  return offered ? LargePageSupport::Offered : LargePageSupport::NotOffered;
}

void* allocate_large_pages(size_t size) {
  // The upper limit keeps the rounding and the extra huge page from overflowing size_t.
  if (size == 0 || size > SIZE_MAX - 2 * HugePageSize) return nullptr;
  size_t length = huge_page_multiple(size);
  // Over-reserve by one huge page, then trim both ends to the aligned part.
  size_t reserved = length + HugePageSize;
  void* raw = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(raw);
  // For 3 MiB mapped at address 5 MiB, length is 4 and reserved 6 MiB; the block starts at 6 MiB,
  // with 1 MiB trimmed at each end.
  uintptr_t aligned = (start + HugePageSize - 1) & ~uintptr_t(HugePageSize - 1);
  size_t head = aligned - start;
  size_t tail = reserved - head - length;
  if (head) munmap(raw, head);
  if (tail) munmap(reinterpret_cast<void*>(aligned + length), tail);
  void* block = reinterpret_cast<void*>(aligned);
  if (madvise(block, length, MADV_HUGEPAGE) != 0) {
    munmap(block, length);
    return nullptr;
  }
  return block;
}

void free_large_pages(void* block, size_t size) {
  // Rounds as the allocation did, to cover everything left mapped after trimming.
  if (block) munmap(block, huge_page_multiple(size));
}

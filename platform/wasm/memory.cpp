#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The module's memory is one linear block that only grows: there are no
// pages to hand back, none to fault in and no large ones. A block is
// zeroed when it is made, since freed memory comes back with old contents.
namespace {

constexpr size_t Alignment = size_t(64) << 10;  // the host's page
constexpr size_t LargeBlock = size_t(1) << 30;

}  // namespace

void* allocate_zeroed_pages(size_t size) {
  if (size == 0 || size > SIZE_MAX - Alignment) return nullptr;
  const size_t rounded = (size + Alignment - 1) & ~(Alignment - 1);
  // The allocator cannot grow the memory by 2 GB or more at once (and
  // grows no more once it has tried): a large block comes after half of it
  // has been had and given back, which leaves it the other half to grow.
  if (rounded >= LargeBlock) {
    // volatile: the compiler may not drop an allocation that is only freed.
    void* volatile half = std::malloc(rounded / 2);
    std::free(half);
  }
  void* block = std::aligned_alloc(Alignment, rounded);
  if (block) std::memset(block, 0, size);
  return block;
}

void free_pages(void* block, size_t) { std::free(block); }

void zero_pages(void* start, size_t size) { std::memset(start, 0, size); }

void fault_in_pages(void*, size_t) {}

LargePageSupport large_page_support() { return LargePageSupport::NotOffered; }

void* allocate_large_pages(size_t) { return nullptr; }

void free_large_pages(void*, size_t) {}

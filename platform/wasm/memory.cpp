#include "platform/memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The module's memory is one linear block that only grows: there are no
// pages to hand back, none to fault in and no large ones. A block is
// zeroed when it is made, since freed memory comes back with old contents.
namespace {

constexpr size_t Alignment = size_t(64) << 10;  // the host's page

}  // namespace

void* allocate_zeroed_pages(size_t size) {
  if (size == 0 || size > SIZE_MAX - Alignment) return nullptr;
  void* block = std::aligned_alloc(Alignment, (size + Alignment - 1) & ~(Alignment - 1));
  if (block) std::memset(block, 0, size);
  return block;
}

void free_pages(void* block, size_t) { std::free(block); }

void zero_pages(void* start, size_t size) { std::memset(start, 0, size); }

void fault_in_pages(void*, size_t) {}

LargePageSupport large_page_support() { return LargePageSupport::NotOffered; }

void* allocate_large_pages(size_t) { return nullptr; }

void free_large_pages(void*, size_t) {}

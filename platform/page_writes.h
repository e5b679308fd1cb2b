// For the memory implementations: faulting pages in by writing to them.
#pragma once

#include <cstddef>
#include <cstdint>

// One write to each page that [start, start + size) touches, which keeps
// every byte: an atomic OR of zero into the range's first byte of the page.
// Being a write from its first access, it never maps a shared zero page.
inline void write_each_page(void* start, size_t size, size_t page) {
  const uintptr_t end = reinterpret_cast<uintptr_t>(start) + size;
  for (uintptr_t p = reinterpret_cast<uintptr_t>(start); p < end; p = (p + page) & ~(page - 1))
    __atomic_fetch_or(reinterpret_cast<char*>(p), char(0), __ATOMIC_RELAXED);
}

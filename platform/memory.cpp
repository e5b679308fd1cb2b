/*
 * Gets zero-filled memory as private anonymous mappings and unmaps it again, given the same size.
 */
#include "platform/memory.h"

#include <sys/mman.h>

void* allocate_zeroed_pages(size_t size) {
  if (size == 0) return nullptr;
  void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
}

void free_pages(void* block, size_t size) {
  if (block) munmap(block, size);
}

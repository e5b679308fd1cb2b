// Large zero-filled blocks straight from the operating system. Pages cost
// nothing until they are first touched, so big per-thread tables can be made
// at start-up without paying for memory a short session never uses.
#pragma once

#include <cstddef>

// Page-aligned, zero-filled; null when the system refuses.
void* allocate_zeroed_pages(size_t size);
void free_pages(void* block, size_t size);

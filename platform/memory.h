// Large zero-filled blocks straight from the operating system. Pages cost
// nothing until they are first touched, so big per-thread tables can be made
// at start-up without paying for memory a short session never uses.
#pragma once

#include <cstddef>

// Page-aligned, zero-filled; null when the system refuses.
void* allocate_zeroed_pages(size_t size);
void free_pages(void* block, size_t size);
// Zeroes memory of a block from allocate_zeroed_pages. The whole pages inside
// the range go back to the system and read as zero when next touched, so a
// cleared table that no search uses costs no memory.
void zero_pages(void* start, size_t size);
// Gives a range of a block from allocate_zeroed_pages or allocate_large_pages
// its own writable pages now, keeping its contents: a new table's pages are
// then faulted in by whoever calls this, without writing its zeros again. On
// Linux it also spares a page first read and then written two faults: the
// read maps the system's shared zero page, and the write that replaces it
// makes the kernel stop every other processor running one of the program's
// threads to flush its address cache (with several search threads starting
// on fresh tables, those stops took a large share of the first searches).
void fault_in_pages(void* start, size_t size);

// Large pages for the transposition table. On Linux they are transparent
// huge pages: there is no privilege to ask for, only whether the system
// offers them at all. On Windows the process must hold the lock-memory
// privilege, which only an administrator can grant; the user is told when it
// is missing. Asked from the system on every call; callers remember it.
enum class LargePageSupport { Offered, NotOffered, NoPrivilege };
LargePageSupport large_page_support();
// Zero-filled, 2 MiB-aligned and advised to live in huge pages; null when the
// system refuses. Release with free_large_pages and the same size.
void* allocate_large_pages(size_t size);
void free_large_pages(void* block, size_t size);

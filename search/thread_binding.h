// Binding search and table-clearing threads to NUMA nodes on large machines
// ("Threads" above 8); best effort, nothing happens without topology data.
#pragma once

#include <cstdint>

// Search threads, at the start of their idle loop; prints "Bind thread ...".
void bind_search_thread(uint64_t index);
// Table-clearing workers, before they zero their share; silent.
void bind_clear_thread(uint64_t index);

// Tables of the search computed once at start-up.
#pragma once

#include <cstdint>

// Late-move reductions grow with the logarithm of depth and of move count:
// entry i is ln(i) scaled by 1024 / 1.396424004376894, entry 0 is 0.
extern int32_t ReductionTable[64];

// Fills the late-move reduction table.
void init_search_tables();

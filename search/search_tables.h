// Tables of the search computed once at start-up.
#pragma once

#include <cstdint>

// Late-move reductions grow with the logarithm of depth and of move count:
// entry i is ln(i) scaled by ReductionScale / ReductionLogDivisor (see
// search_rules.h), entry 0 is 0. Depths and move counts beyond the table
// read its last entry.
constexpr int ReductionTableSize = 64;
constexpr int ReductionTableLast = ReductionTableSize - 1;
extern int32_t ReductionTable[ReductionTableSize];

// Fills the late-move reduction table.
void init_search_tables();

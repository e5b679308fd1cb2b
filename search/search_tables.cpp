/*
 * Computes the reduction table, which reads all zeros until init_search_tables has run.
 */
#include "search/search_tables.h"

#include <cmath>

#include "search/search_rules.h"

int32_t ReductionTable[ReductionTableSize];

void init_search_tables() {
  ReductionTable[0] = 0;
  // Starts at 1 because ln(0) is minus infinity; the cast truncates, so entry 2 is 508.
  for (int i = 1; i < ReductionTableSize; ++i)
    ReductionTable[i] = static_cast<int32_t>(std::log(i) * ReductionScale / ReductionLogDivisor);
}

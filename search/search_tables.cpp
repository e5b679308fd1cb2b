/*
 * Fills the table from entry 1, since ln(0) has no finite value.
 */
#include "search/search_tables.h"

#include <cmath>

int32_t ReductionTable[64];

void init_search_tables() {
  ReductionTable[0] = 0;
  for (int i = 1; i < 64; ++i)
    ReductionTable[i] = static_cast<int32_t>(std::log(i) * 1024 / 1.396424004376894);
}

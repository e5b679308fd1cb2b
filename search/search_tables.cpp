#include "search/search_tables.h"

// The reduction table belongs to the alpha-beta search, which is not part of
// the engine yet; start-up already calls this at its place in the order.
void init_search_tables() {}

// Tables of the search computed once at start-up.
#pragma once

// Fills the late-move reduction table.
void init_search_tables();

// The tablebase registry: which tables exist under the search path, keyed by
// material key, and the lazy mapping of a table on its first probe.
#pragma once

#include <string>

#include "board/types.h"
#include "syzygy/tb_table.h"

struct TBRegistrySlot {
  TablebaseTable* dtz = nullptr;
  TablebaseTable* wdl = nullptr;  // null marks an empty slot
  Key key = 0;
};

constexpr int TBRegistrySize = 4096;

// The slot of a material key, or null when no table covers it.
const TBRegistrySlot* tb_lookup(Key material_key);

// Maps and sets up the table on its first use (under the lock of its kind);
// true when it can be probed. Safe to call from any search thread.
bool tb_table_ready(TablebaseTable& table);

// Marks a table whose data turned out inconsistent during a probe; it fails
// from then on and is reported once.
void tb_report_broken(TablebaseTable& table);

// Number of WDL tables the last tb_init registered.
int tb_table_count();

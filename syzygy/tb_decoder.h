// Decoding of mapped Syzygy tables: the section records built on first use and
// the value of a position. Every number read from the file is checked against
// the mapping before it is used, so a damaged file fails instead of misreading.
#pragma once

#include "board/position.h"
#include "syzygy/tb_table.h"
#include "syzygy/tbprobe.h"

// Builds the section records from the mapped file (after the magic). False
// when the file does not hold a consistent table of the configuration.
bool setup_table(TablebaseTable& table);

// Value of the position in a ready table: the WDL value (-2..2) of a WDL
// table, or the DTZ table's distance for the given WDL value. Sets the state
// to ProbeFailed when the data is inconsistent and to ProbeOpponentSide when
// a DTZ table holds the other side to move; leaves it unchanged otherwise.
int probe_table_value(const TablebaseTable& table, const Position& pos, int wdl, ProbeState* state);

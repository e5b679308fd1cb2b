// The hash file: the transposition table's clusters written to disk as they
// lie in memory, so that analysis survives a restart. No header, no checksum:
// the file's length is the table's size, and every entry read back is
// validated by the search like any other table entry.
#pragma once

#include "tt/transposition_table.h"

// "SaveHashtoFile": writes the whole table to the file named by the table's
// file name, replacing it only when the write succeeded. Reports the outcome
// on one "info string" line.
bool save_to_file();

// "LoadHashfromFile": resizes the table to the file's whole megabytes (a file
// below 1 MiB keeps the current size) and reads the file's whole clusters
// into it. A file larger than the largest table, or one the system cannot
// make room for, is refused and the table keeps its size and contents.
// The page mode and the workers are those of the resize. The caller waits for
// the search to be idle first. Reports the outcome on one "info string" line.
bool load_from_file(bool large_pages = false, ClearWorkers workers = {});

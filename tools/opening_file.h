// Files of openings for the game runners: one position a line, in EPD or FEN.
#pragma once

#include <string>
#include <vector>

// The first four fields of every line that describes a playable position,
// as a FEN with the move counters "0 1"; other lines are reported on
// standard error and skipped, blank lines and lines starting with '#'
// silently. An unreadable file gives no openings.
std::vector<std::string> read_openings(const std::string& file);

// Process-wide registry of the UCI options.
#pragma once

#include <string>

// Numeric value of an option: spin values as numbers, check options as 1 or 0.
double option_value(const std::string& name);
// Current text of an option (file names, paths).
std::string option_text(const std::string& name);

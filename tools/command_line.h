// The tools' command lines: "-flag value" pairs and lone switches.
#pragma once

#include <functional>
#include <string>
#include <vector>

// What a tool makes of one flag.
enum class FlagUse { Taken, Unknown, BadValue };

// Hands every flag of the command line to use, with its value (empty for
// the switches named, which take none). False, after one line on standard
// error that starts with the prefix, for a flag without its value, one that
// use does not know, or a value it refuses.
bool read_flags(int argc, char** argv, const std::string& prefix,
                const std::vector<std::string>& switches,
                const std::function<FlagUse(const std::string& flag, const std::string& value)>& use);

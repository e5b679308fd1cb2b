/*
 * Walks the arguments after the program name and passes each flag to the callback, stopping at the
 * first failure. Flags before the failing one have already been applied by then.
 */
#include "tools/command_line.h"

#include <algorithm>
#include <iostream>

bool read_flags(int argc, char** argv, const std::string& prefix,
                const std::vector<std::string>& switches,
                const std::function<FlagUse(const std::string& flag, const std::string& value)>& use) {
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    const bool is_switch = std::find(switches.begin(), switches.end(), flag) != switches.end();
    if (!is_switch && i + 1 >= argc) {
      std::cerr << prefix << "missing value after " << flag << "\n";
      return false;
    }
    // The increment skips the value, and a leading dash does not matter: "-n -5" calls use("-n",
    // "-5").
    const std::string value = is_switch ? std::string() : argv[++i];
    switch (use(flag, value)) {
      case FlagUse::Taken:
        break;
      case FlagUse::Unknown:
        std::cerr << prefix << "unknown flag " << flag << "\n";
        return false;
      case FlagUse::BadValue:
        std::cerr << prefix << "bad value for " << flag << ": " << value << "\n";
        return false;
    }
  }
  return true;
}

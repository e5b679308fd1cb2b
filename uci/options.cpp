#include "uci/options.h"

// Placeholder until the option registry lands.
double option_value(const std::string&) { return 0.0; }
std::string option_text(const std::string&) { return std::string(); }

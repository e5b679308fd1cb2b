// Process-wide registry of the UCI options: filled at start-up, printed by
// "uci", assigned by "setoption" and read by name (through the constants of
// option_names.h) where a subsystem's settings are gathered; the change
// handlers hand the values on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "uci/option_names.h"

struct EngineOption;
using OptionHandler = void (*)(const EngineOption&);

struct EngineOption {
  std::string default_text;
  std::string current_text;
  std::string kind = "button";
  int32_t minimum = 0;
  int32_t maximum = 0;
  uint64_t insertion_index = 0;
  OptionHandler handler = nullptr;
};

// Constructors by kind. A spin default is printed with six decimals, a combo
// keeps its whole choice list ("Both var Off var White ...") as default text.
EngineOption string_option(const std::string& text, OptionHandler handler = nullptr);
EngineOption spin_option(double value, int32_t minimum, int32_t maximum,
                         OptionHandler handler = nullptr);
EngineOption check_option(bool value, OptionHandler handler = nullptr);
EngineOption combo_option(const std::string& choices, const std::string& current,
                          OptionHandler handler = nullptr);
EngineOption button_option(OptionHandler handler = nullptr);

// Name order of the registry: character by character after lower-casing.
struct CaseInsensitiveLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using OptionRegistry = std::map<std::string, EngineOption, CaseInsensitiveLess>;

OptionRegistry& option_registry();

// Builds the registry afresh with every option of the engine and its default,
// then sets the piece values from their options.
void init_options();
// Appends one option per tuning parameter of the search (tune_options.cpp)
// and prints their description lines.
void register_tune_options();
// Appends "Use Network" and "Network File" after all the others, and puts
// the built-in network in use as the first's default says.
void register_network_options();

// Stores a copy under the name and gives it the next insertion index.
void register_option(const std::string& name, const EngineOption& option);
bool contains(const std::string& name);

// Spin options as numbers, every other kind 1.0 for "true" and 0.0 otherwise.
// A name that is not registered reads as 0 and is remembered, so that a later
// "setoption" of it is accepted silently.
double option_value(const std::string& name);
// Current text of an option (file names, paths); empty when not registered.
std::string option_text(const std::string& name);
bool equals_text(const EngineOption& option, const std::string& text);

// Validates the text by the option's kind; on acceptance stores it and runs
// the change handler. Returns whether the value was accepted.
bool assign_value(EngineOption& option, const std::string& text);

// Runs the change handler of a registered option with its current value, as
// start-up does for "Threads".
void apply_option(const std::string& name);

// "setoption" by name: false when the name is neither registered nor one of
// the names read earlier while missing.
bool set_option(const std::string& name, const std::string& text);

// The option lines of the "uci" answer, each starting with a line break.
void print_options(std::ostream& out);

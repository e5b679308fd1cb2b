// Tuning registry: twelve integer search parameters exposed as UCI spin
// options so that an external tuner can change them between searches.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct EngineOption;

// The twelve parameters live with the rules they belong to.
#include "search/search_rules.h"

class Tune {
 public:
  using Range = std::pair<int, int> (*)(int);

  class EntryBase {
   public:
    virtual ~EntryBase() = default;
    // Registers the parameter's option and prints its description line.
    virtual void publish_option() = 0;
    // Copies the option's value back into the parameter.
    virtual void load_from_option() = 0;
  };

  template <typename T>
  class Entry;

  // Start-up: publishes every entry, then reads every one back.
  static void register_entries();

  // Splits the parenthesised, comma-separated name list and adds one entry
  // per variable, in order.
  template <typename... Vars>
  static int add(const std::string& names, Vars&... vars) {
    std::string rest = strip_parentheses(names);
    (add_entry(next_name(rest), &vars), ...);
    return 0;
  }

  static std::vector<std::unique_ptr<EntryBase>>& entries();

  // The next name of the list, removed from it together with its comma. A
  // name holding more "(" than ")" takes further pieces until they balance.
  static std::string next_name(std::string& names);
  static std::string strip_parentheses(const std::string& names);

 private:
  static void add_entry(const std::string& name, int* value);
};

template <>
class Tune::Entry<int> : public Tune::EntryBase {
 public:
  Entry(std::string name, int* value, Range range)
      : name(std::move(name)), value(value), range(range) {}
  void publish_option() override;
  void load_from_option() override;

  std::string name;
  int* value;
  Range range;
};

// Default range of a parameter: 0..2v for a positive value, 2v..0 otherwise.
std::pair<int, int> default_tune_range(int v);

// Change handler of every tuning option: refreshes all twelve parameters.
void on_tune_change(const EngineOption& option);

// Tuning registry: twelve integer search parameters that the front end
// exposes as UCI spin options, so that an external tuner can change them
// between searches.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

// The twelve parameters live with the rules they belong to.
#include "search/search_rules.h"

class Tune {
 public:
  using Range = std::pair<int, int> (*)(int);

  // A parameter as its option shows it: named as the parameter, with its
  // value as the default; lower equal to upper means no option.
  struct OptionView {
    std::string name;
    int value;
    int lower;
    int upper;
  };

  class EntryBase {
   public:
    virtual ~EntryBase() = default;
    virtual OptionView option_view() const = 0;
    // Sets the parameter from its option's value (truncated).
    virtual void load(double setting) = 0;
  };

  template <typename T>
  class Entry;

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
  OptionView option_view() const override;
  void load(double setting) override;

  std::string name;
  int* value;
  Range range;
};

// Default range of a parameter: 0..2v for a positive value, 2v..0 otherwise.
std::pair<int, int> default_tune_range(int v);

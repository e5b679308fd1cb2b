/*
 * Keeps a process-wide list of named integers that can be read as options with a range and written
 * back through pointers. The list at the top registers the search parameters during static
 * initialisation, and the string helpers split the macro's argument text into names.
 */
#include "search/tune.h"


namespace {

std::string trim_blanks(const std::string& s) {
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  size_t last = s.find_last_not_of(' ');
  return s.substr(first, last - first + 1);
}

long count_of(const std::string& s, char c) {
  long n = 0;
  for (char x : s) n += x == c;
  return n;
}

// The list is written once: the names are its own text, in its order.
#define TUNE(...) Tune::add("(" #__VA_ARGS__ ")", __VA_ARGS__)

// Filled before main, in the order of the list.
[[maybe_unused]] const int Registered =
    TUNE(NullSearchDepthFactor, NullSearchValue, NullReductionDepthValue, NullReductionDepthFactor,
         NullReductionDepth, NullReductionPawnValue, ExtensionSearchDepthFactor1,
         ExtensionSearchValue1, ExtensionSearchDepthFactor2, ExtensionSearchValue2,
         FutilityPruningValue, FutilityPruningFactor);

#undef TUNE

}  // namespace

std::pair<int, int> default_tune_range(int v) {
  // Spans zero to twice the value: 100 gives 0..200, -50 gives -100..0, and 0 gives the empty span
  // 0..0.
  return v > 0 ? std::make_pair(0, 2 * v) : std::make_pair(2 * v, 0);
}

std::vector<std::unique_ptr<Tune::EntryBase>>& Tune::entries() {
  // A function-local static is built on first use, so registration before main finds it ready.
  static std::vector<std::unique_ptr<EntryBase>> list;
  return list;
}

std::string Tune::strip_parentheses(const std::string& names) {
  std::string s = trim_blanks(names);
  if (s.size() >= 2 && s.front() == '(' && s.back() == ')') return s.substr(1, s.size() - 2);
  return s;
}

std::string Tune::next_name(std::string& names) {
  std::string name;
  // Rejoins pieces while a parenthesis is open, and consumes names as it goes: "f(a, b), c" yields
  // "f(a, b)" and leaves " c".
  do {
    size_t comma = names.find(',');
    std::string piece = names.substr(0, comma);
    names = comma == std::string::npos ? std::string() : names.substr(comma + 1);
    name += name.empty() ? piece : "," + piece;
  } while (count_of(name, '(') > count_of(name, ')') && !names.empty());
  return trim_blanks(name);
}

void Tune::add_entry(const std::string& name, int* value) {
  // Only the pointer is kept, so the variable must outlive the list.
  entries().push_back(std::make_unique<Entry<int>>(name, value, default_tune_range));
}

Tune::OptionView Tune::Entry<int>::option_view() const {
  // The range follows the current value, so it moves after a load.
  auto [lower, upper] = range(*value);
  return {name, *value, lower, upper};
}

// The cast drops the fraction: 2.9 becomes 2.
void Tune::Entry<int>::load(double setting) { *value = static_cast<int>(setting); }

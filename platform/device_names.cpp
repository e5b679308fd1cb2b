#include "platform/device_names.h"

#include <cctype>

namespace {

constexpr const char* ReservedNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool same_letters(const std::string& text, const char* name) {
  size_t i = 0;
  for (; name[i]; ++i)
    if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != name[i]) return false;
  return i == text.size();
}

// COM1-COM9 and LPT1-LPT9.
bool is_numbered_port(const std::string& stem) {
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  const std::string prefix = stem.substr(0, 3);
  return same_letters(prefix, "COM") || same_letters(prefix, "LPT");
}

// "\\.\COM1", "\\?\C:\x": the namespaces that bypass the file-name rules.
bool in_device_namespace(const std::string& path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == '.' || path[2] == '?') && is_separator(path[3]);
}

}  // namespace

bool is_device_name(const std::string& path) {
  if (in_device_namespace(path)) return true;
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1]) && path[start - 1] != ':') --start;
  // The device is named by what comes before the first dot (or a stream
  // colon); Windows also ignores trailing blanks there ("CON .txt").
  std::string stem = path.substr(start);
  stem = stem.substr(0, stem.find_first_of(".:"));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (const char* name : ReservedNames)
    if (same_letters(stem, name)) return true;
  return is_numbered_port(stem);
}

#include "platform/device_names.h"

#include <cctype>

namespace {

constexpr const char* ReservedNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool same_letters(const std::string& text, const char* name) {
  size_t i = 0;
  for (; name[i]; ++i)
    if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) != name[i])
      return false;
  return i == text.size();
}

// COM1-COM9 and LPT1-LPT9.
bool is_numbered_port(const std::string& stem) {
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  const std::string prefix = stem.substr(0, 3);
  return same_letters(prefix, "COM") || same_letters(prefix, "LPT");
}

bool is_verbatim(const std::string& path) { return path.compare(0, 4, "\\\\?\\") == 0; }

// "\\.\COM1", "//./pipe/x": the namespace of devices. "\\?\" with its
// backslashes is the verbatim form of a file path ("\\?\C:\x"); other
// spellings of it are read as the device namespace.
bool in_device_namespace(const std::string& path) {
  return path.size() >= 4 && is_separator(path[0]) && is_separator(path[1]) &&
         (path[2] == '.' || path[2] == '?') && is_separator(path[3]) && !is_verbatim(path);
}

// The device a name stands for is named by what comes before the first dot
// (or a stream colon); Windows also ignores trailing blanks there ("CON .txt").
bool is_reserved_component(std::string component) {
  component = component.substr(0, component.find_first_of(".:"));
  while (!component.empty() && component.back() == ' ') component.pop_back();
  for (const char* name : ReservedNames)
    if (same_letters(component, name)) return true;
  return is_numbered_port(component);
}

}  // namespace

bool is_device_name(const std::string& path) {
  if (in_device_namespace(path)) return true;
  // A verbatim path reaches a device only by naming it first ("\\?\COM1");
  // further on, "CON" is an ordinary file name there.
  if (is_verbatim(path)) {
    const size_t end = path.find_first_of("\\/", 4);
    return is_reserved_component(path.substr(4, end == std::string::npos ? end : end - 4));
  }
  size_t start = path.size();
  while (start > 0 && !is_separator(path[start - 1]) && path[start - 1] != ':') --start;
  return is_reserved_component(path.substr(start));
}

#include "platform/file_mapping.h"
#include "platform/regular_file.h"

// Every system opens through open_regular_file, which refuses anything but
// a regular file without blocking.
bool file_readable(const std::string& path) {
  InputFile file;
  std::string reason;
  if (!open_regular_file(path, file, reason)) return false;
  close_file(file);
  return true;
}

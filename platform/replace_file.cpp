// What the systems share of writing files: the chunked write and the safe
// replacement (a new file beside the target, renamed over it only when every
// byte reached the disk). platform/<system>/regular_file.cpp has the steps.
#include "platform/file_steps.h"
#include "platform/regular_file.h"

namespace {

// Temporary names tried before a save gives up: one per attempt, in case
// an earlier run of the same process number left its file behind.
constexpr int TemporaryNameAttempts = 100;

bool write_all(intptr_t handle, const char* data, uint64_t size, std::string& error) {
  while (size > 0) {
    int64_t n = write_some(handle, data, size < MaxFileChunk ? size : MaxFileChunk, error);
    if (n <= 0) {
      if (n == 0) error = "nothing written";
      return false;
    }
    data += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// ".<process>-<attempt>.tmp", appended piece by piece: GCC 12 warns falsely
// of overlapping copies in "." + std::string.
std::string temporary_suffix(int attempt) {
  std::string suffix(1, '.');
  suffix += std::to_string(process_number());
  suffix += '-';
  suffix += std::to_string(attempt);
  suffix += ".tmp";
  return suffix;
}

}  // namespace

bool write_file(OutputFile& file, const void* data, uint64_t size, std::string& error) {
  if (file.handle == -1) {
    error = "the file is not open";
    return false;
  }
  return write_all(file.handle, static_cast<const char*>(data), size, error);
}

bool replace_file(const std::string& path, const void* data, uint64_t size, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  SaveTarget target;
  if (!find_save_target(path, target, error)) return false;

  intptr_t handle = -1;
  NewFile created = NewFile::Exists;
  for (int attempt = 0; attempt < TemporaryNameAttempts && created == NewFile::Exists; ++attempt)
    created = create_beside(target, temporary_suffix(attempt), handle, error);
  if (created != NewFile::Created) return false;

  bool ok = write_all(handle, static_cast<const char*>(data), size, error);
  std::string close_error;
  if (!close_saved(handle, ok, close_error) && ok) {
    error = close_error;
    ok = false;
  }
  if (ok && !rename_over(target, error)) ok = false;
  if (!ok) remove_temporary(target);
  return ok;
}

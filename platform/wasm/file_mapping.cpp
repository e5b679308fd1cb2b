#include "platform/file_mapping.h"

#include <cerrno>
#include <cstdlib>

#include "platform/regular_file.h"

// The host maps no files: a table is read whole into memory instead, which
// costs its size in the module's memory (at most 4 GB in all).
MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  InputFile file;
  std::string reason;
  if (!open_regular_file(path, file, reason)) {
    error = errno;
    return MapResult::CannotOpen;
  }
  if (file.size == 0) {
    close_file(file);
    return MapResult::EmptyFile;
  }
  const size_t size = static_cast<size_t>(file.size);
  uint8_t* data = size == file.size ? static_cast<uint8_t*>(std::malloc(size)) : nullptr;
  const bool read = data && read_file(file, data, file.size, reason) == file.size;
  close_file(file);
  if (!read) {
    std::free(data);
    error = data ? EIO : ENOMEM;
    return MapResult::MapFailed;
  }
  out.data = data;
  out.size = size;
  return MapResult::Mapped;
}

void unmap_file(MappedFile& file) {
  std::free(const_cast<uint8_t*>(file.data));
  file = MappedFile{};
}

const char* path_list_separators() { return ";:"; }

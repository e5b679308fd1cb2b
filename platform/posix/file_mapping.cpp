/*
 * Maps a whole regular file read-only: map_file opens and measures it, maps it and closes the
 * descriptor, and unmap_file later releases the view by the address and size kept in MappedFile.
 */
#include "platform/file_mapping.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>

#include "platform/regular_file.h"

MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  InputFile file;
  std::string reason;
  if (!open_regular_file(path, file, reason)) {
    error = errno;
    return MapResult::CannotOpen;
  }
  // mmap rejects a length of zero, so an empty file gets its own result, with error left at 0.
  if (file.size == 0) {
    close_file(file);
    return MapResult::EmptyFile;
  }

  // A file larger than the address space (a 32-bit host) cannot be mapped.
  if (file.size > SIZE_MAX) {
    close_file(file);
    error = ENOMEM;
    return MapResult::MapFailed;
  }
  size_t size = static_cast<size_t>(file.size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.handle, 0);
  // errno is saved before close_file, whose close may overwrite it.
  error = view == MAP_FAILED ? errno : 0;
  // The mapping keeps its own reference to the file.
  close_file(file);
  if (view == MAP_FAILED) return MapResult::MapFailed;

  ::madvise(view, size, MADV_RANDOM);
  out.data = static_cast<const uint8_t*>(view);
  out.size = size;
  return MapResult::Mapped;
}

void unmap_file(MappedFile& file) {
  if (file.data) ::munmap(const_cast<uint8_t*>(file.data), file.size);
  file = MappedFile{};
}

const char* path_list_separators() { return ";:"; }

/*
 * Maps a whole file read-only, taking its handle and size from open_regular_file. Both the file
 * and the mapping handle are closed before map_file returns, so the view is all the caller holds,
 * until unmap_file releases it and resets the record.
 */
#include "platform/file_mapping.h"

#include <windows.h>

#include "platform/regular_file.h"

MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  InputFile file;
  std::string reason;
  if (!open_regular_file(path, file, reason)) {
    error = static_cast<int>(GetLastError());
    return MapResult::CannotOpen;
  }
  // Windows cannot map a file of length zero, so that case gets its own result, with error left at
  // 0.
  if (file.size == 0) {
    close_file(file);
    return MapResult::EmptyFile;
  }
  if (file.size > SIZE_MAX) {
    close_file(file);
    error = ERROR_FILE_TOO_LARGE;
    return MapResult::MapFailed;
  }

  const size_t size = static_cast<size_t>(file.size);
  HANDLE h = reinterpret_cast<HANDLE>(file.handle);
  HANDLE mapping = CreateFileMappingA(h, nullptr, PAGE_READONLY, DWORD(file.size >> 32),
                                      DWORD(file.size), nullptr);
  void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  // Read before the closing calls below, which could overwrite the thread's last error.
  error = view ? 0 : static_cast<int>(GetLastError());
  // The view keeps its own reference to the file and the mapping.
  if (mapping) CloseHandle(mapping);
  close_file(file);
  if (!view) return MapResult::MapFailed;

  out.data = static_cast<const uint8_t*>(view);
  out.size = size;
  return MapResult::Mapped;
}

void unmap_file(MappedFile& file) {
  if (file.data) UnmapViewOfFile(file.data);
  file = MappedFile{};
}

// ":" follows every drive letter, so only ";" separates folders here.
const char* path_list_separators() { return ";"; }

/*
 * Maps a whole file read-only, so that its bytes are paged in as they are touched. map_file opens
 * the file, sorts out sizes that cannot be mapped, then makes the mapping and its view; out is
 * filled only on success. unmap_file later releases that view.
 */
#include "platform/file_mapping.h"

#include <windows.h>

#include "platform/windows/disk_file.h"

MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  std::string reason;
  HANDLE h = open_disk_file(path, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, reason);
  if (h == INVALID_HANDLE_VALUE) {
    error = static_cast<int>(GetLastError());
    return MapResult::CannotOpen;
  }
  LARGE_INTEGER length;
  MapResult result = MapResult::Mapped;
  if (!GetFileSizeEx(h, &length)) {
    error = static_cast<int>(GetLastError());
    result = MapResult::CannotOpen;
  } else if (length.QuadPart <= 0) {
    // Windows refuses to map a file of length zero, so it gets its own result first.
    result = MapResult::EmptyFile;
  } else if (static_cast<uint64_t>(length.QuadPart) > SIZE_MAX) {
    error = ERROR_FILE_TOO_LARGE;
    result = MapResult::MappingFailed;
  }
  if (result != MapResult::Mapped) {
    CloseHandle(h);
    return result;
  }

  const uint64_t size = static_cast<uint64_t>(length.QuadPart);
  // The size goes in as two 32-bit halves: 5 GB (0x140000000) gives 1 and 0x40000000.
  HANDLE mapping =
      CreateFileMappingW(h, nullptr, PAGE_READONLY, DWORD(size >> 32), DWORD(size), nullptr);
  void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
  // Read before the handles are closed, as CloseHandle may overwrite the thread's last error.
  error = view ? 0 : static_cast<int>(GetLastError());
  // The view keeps its own reference to the file and the mapping.
  if (mapping) CloseHandle(mapping);
  CloseHandle(h);
  if (!mapping) return MapResult::MappingFailed;
  if (!view) return MapResult::MapFailed;

  out.data = static_cast<const uint8_t*>(view);
  out.size = static_cast<size_t>(size);
  return MapResult::Mapped;
}

void unmap_file(MappedFile& file) {
  if (file.data) UnmapViewOfFile(file.data);
  file = MappedFile{};
}

// ":" follows every drive letter, so only ";" separates folders here.
const char* path_list_separators() { return ";"; }

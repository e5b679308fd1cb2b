// Read-only memory mapping of whole files (the tablebase files).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct MappedFile {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// Windows maps a file in two steps, the mapping object and its view:
// MappingFailed is the first, MapFailed the second (and the one step of
// systems that map in one).
enum class MapResult { Mapped, CannotOpen, EmptyFile, MappingFailed, MapFailed };

// Maps the whole file read-only, opened with the system's random-access hint
// (the tables are probed all over); anything but a regular file is
// CannotOpen, without blocking. On MappingFailed and MapFailed, error holds
// the system error number; on anything but Mapped, out is empty.
MapResult map_file(const std::string& path, MappedFile& out, int& error);

// Releases a mapping made by map_file and empties it; harmless on an empty one.
void unmap_file(MappedFile& file);

// True when the path names a regular file that can be opened for reading.
// Never blocks: FIFOs, devices and folders are refused without being read.
bool file_readable(const std::string& path);

// Characters that separate the directories of a search-path list.
const char* path_list_separators();

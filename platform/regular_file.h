// Reading, writing and safely replacing the regular files the engine keeps
// for the user (the hash file, the books, the bench files, the debug log;
// the tablebases are opened the same way to be mapped). Anything but a
// regular file (a FIFO, a device, a folder) is refused, so a name typed by
// the user can never block the engine. On Windows the names may be UTF-8 or
// in the ANSI code page, and longer than 260 characters.
#pragma once

#include <cstdint>
#include <string>

struct InputFile {
  // The system's descriptor or handle of the open file; -1 when closed.
  intptr_t handle = -1;
  uint64_t size = 0;
};

// Opens a regular file for reading and measures it; on failure error says why.
bool open_regular_file(const std::string& path, InputFile& file, std::string& error);
// Reads up to size bytes from the current position; returns how many were
// read. Stops early at the end of the file, or on an error (then error is set).
uint64_t read_file(InputFile& file, void* dest, uint64_t size, std::string& error);
void close_file(InputFile& file);

struct OutputFile {
  // The system's descriptor or handle of the open file; -1 when closed.
  intptr_t handle = -1;
};

// Opens a file for writing from its start, emptied: an existing regular file,
// or a new one. Anything else (a FIFO, a device, a folder) is refused, with
// the reason in error, without being emptied and without blocking.
bool create_regular_file(const std::string& path, OutputFile& file, std::string& error);
// Writes every byte; false (with the reason) when the system refuses some.
bool write_file(OutputFile& file, const void* data, uint64_t size, std::string& error);
void close_file(OutputFile& file);

// Writes the bytes to a new file in the same folder and renames it over the
// path only when every byte reached the disk, so a failure never leaves a
// half-written file under the name. Refuses a path that names something
// other than a regular file. A symbolic link is followed: the new file goes
// beside the link's final target and replaces it, and the link stays. On
// Linux the replaced file keeps its permission bits, and a dangling link
// names the file to create; Windows refuses a link whose target is missing.
bool replace_file(const std::string& path, const void* data, uint64_t size, std::string& error);

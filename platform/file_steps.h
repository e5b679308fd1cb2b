// The steps of the file layer that differ between systems, under the code
// both share (platform/replace_file.cpp): one write call, and the steps of a
// safe replacement. Only the platform layer includes this.
#pragma once

#include <cstdint>
#include <string>

// A read or write call moves at most this many bytes: the kernels move about
// 2 GiB per call, ReadFile and WriteFile count in 32 bits.
constexpr uint64_t MaxFileChunk = uint64_t(1) << 30;

// Writes up to size bytes (at most MaxFileChunk) to the open file; returns
// how many were written, 0 when none, -1 on an error (then error says why).
int64_t write_some(intptr_t handle, const char* data, uint64_t size, std::string& error);

// The file a save replaces and the new file written beside it, as the
// system names them (POSIX in bytes, Windows in UTF-16; each system fills
// only its own pair).
struct SaveTarget {
  std::string name, temp;
  std::wstring wide_name, wide_temp;
  bool exists = false;
  uint32_t mode = 0;  // the permission bits of an existing file (POSIX)
};

// The file the path saves to (a link followed to its target); false, with
// the reason, for a path that names something other than a regular file.
bool find_save_target(const std::string& path, SaveTarget& target, std::string& error);
// Creates the new file target's name plus the suffix, never through an
// existing file; handle gets it open for writing.
enum class NewFile { Created, Exists, Failed };
NewFile create_beside(SaveTarget& target, const std::string& suffix, intptr_t& handle,
                      std::string& error);
// Sends the written bytes to the disk first when asked; closes the file in
// any case. False, with the reason, when either failed.
bool close_saved(intptr_t handle, bool sync, std::string& error);
// Renames the new file over the target, or removes it.
bool rename_over(const SaveTarget& target, std::string& error);
void remove_temporary(const SaveTarget& target);
// The process's number, which tells its temporary files from another's.
uint64_t process_number();

/*
 * Reads and replaces files through Win32 handles, reporting failures as text in the caller's error
 * string. A reader opens with open_regular_file, calls read_file as often as needed, each call
 * going on where the last one ended, and finishes with close_file. Replacing is separate:
 * replace_file fills a temporary file in the target's folder, flushes and closes it, then renames
 * it over the target, and deletes it if a step fails.
 */
#include "platform/regular_file.h"

#include <windows.h>

#include "platform/device_names.h"
#include "platform/windows/error_text.h"

namespace {

// ReadFile and WriteFile count in 32 bits; stay well below.
constexpr uint64_t MaxChunk = uint64_t(1) << 30;

HANDLE to_handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Only files on a disk: a console, a pipe or a serial port is refused before
// a byte is read, so a name typed by the user can never block the engine.
bool is_disk_file(HANDLE h, std::string& error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "not a regular file";
    return false;
  }
  return true;
}

bool write_all(HANDLE h, const char* data, uint64_t size, std::string& error) {
  while (size > 0) {
    // A block of 2.5 GiB goes out as 1 GiB, 1 GiB and 0.5 GiB.
    DWORD chunk = static_cast<DWORD>(size < MaxChunk ? size : MaxChunk), n = 0;
    if (!WriteFile(h, data, chunk, &n, nullptr)) {
      error = last_error_text();
      return false;
    }
    // A call that succeeds without writing would otherwise repeat forever.
    if (n == 0) {
      error = "nothing written";
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// A fresh file beside the target; CREATE_NEW so that an existing file is
// never written through.
HANDLE create_temporary(const std::string& path, std::string& temp, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt) +
           ".tmp";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    // Only a name already taken is worth another try: process 42 goes from ".42-0.tmp" to
    // ".42-1.tmp". With any other error, such as a missing folder, a new number would not help.
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  error = last_error_text();
  return INVALID_HANDLE_VALUE;
}

}  // namespace

bool open_regular_file(const std::string& path, InputFile& file, std::string& error) {
  file = InputFile{};
  // Device names are refused by their spelling, before CreateFileA could open the device.
  if (is_device_name(path)) {
    error = "not a regular file";
    return false;
  }
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return false;
  }
  LARGE_INTEGER size;
  if (!is_disk_file(h, error) || !GetFileSizeEx(h, &size)) {
    if (error.empty()) error = last_error_text();
    CloseHandle(h);
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  file.size = size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
  return true;
}

uint64_t read_file(InputFile& file, void* dest, uint64_t size, std::string& error) {
  char* out = static_cast<char*>(dest);
  uint64_t done = 0;
  while (file.handle != -1 && done < size) {
    uint64_t left = size - done;
    DWORD chunk = static_cast<DWORD>(left < MaxChunk ? left : MaxChunk), n = 0;
    if (!ReadFile(to_handle(file.handle), out + done, chunk, &n, nullptr)) {
      error = last_error_text();
      break;
    }
    // Success with zero bytes is the end of the file: error is left alone and the short count
    // tells the caller.
    if (n == 0) break;
    done += n;
  }
  return done;
}

void close_file(InputFile& file) {
  if (file.handle != -1) CloseHandle(to_handle(file.handle));
  // The handle is back at -1, so a second close does nothing.
  file = InputFile{};
}

bool replace_file(const std::string& path, const void* data, uint64_t size, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  // A target that does not exist yet gives INVALID_FILE_ATTRIBUTES and is accepted: the rename
  // then creates it.
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (is_device_name(path) ||
      (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))) {
    error = "not a regular file";
    return false;
  }
  std::string temp;
  HANDLE h = create_temporary(path, temp, error);
  if (h == INVALID_HANDLE_VALUE) return false;

  bool ok = write_all(h, static_cast<const char*>(data), size, error);
  // The contents must be on disk before the rename, or a power cut could leave the name on
  // incomplete data.
  if (ok && !FlushFileBuffers(h)) {
    error = last_error_text();
    ok = false;
  }
  // The handle shares nothing, so the rename would fail while it is open. It is closed after a
  // failed write too, and the earlier error text is then kept.
  if (!CloseHandle(h) && ok) {
    error = last_error_text();
    ok = false;
  }
  if (ok && !MoveFileExA(temp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error_text();
    ok = false;
  }
  if (!ok) DeleteFileA(temp.c_str());
  return ok;
}

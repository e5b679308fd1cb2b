#include "platform/regular_file.h"

#include <windows.h>

#include "platform/device_names.h"
#include "platform/file_steps.h"
#include "platform/windows/disk_file.h"
#include "platform/windows/error_text.h"

namespace {

HANDLE to_handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// The file a save replaces: the path itself or, when it names an existing
// file through a symbolic link (of the file or of a folder on the way), the
// file at the end of the chain. Replacing that one keeps the link in place,
// as a user who linked the file to another disk expects. A link whose
// target is missing is refused: writing beside it would replace the link.
bool resolve_target(const std::wstring& path, std::wstring& target, std::string& error) {
  target = path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // a new file
  // Backup semantics open a folder too (refused below, by its attributes).
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    // A link that leads nowhere, or a file locked by another program (the
    // rename then says so).
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    error = last_error_text();
    return false;
  }
  std::wstring final_path(MAX_PATH, L'\0');
  DWORD n = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    n = GetFinalPathNameByHandleW(h, final_path.data(), static_cast<DWORD>(final_path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n < final_path.size()) break;
    final_path.assign(n + 1, L'\0');
  }
  if (n == 0 || n >= final_path.size()) {
    // A file on a volume without a drive letter: the path still names it,
    // unless it is a link, which must not be replaced.
    error = last_error_text();
    CloseHandle(h);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    error.clear();
    return true;
  }
  CloseHandle(h);
  final_path.resize(n);
  target = final_path;
  return true;
}

}  // namespace

bool open_regular_file(const std::string& path, InputFile& file, std::string& error) {
  file = InputFile{};
  HANDLE h = open_disk_file(path, FILE_ATTRIBUTE_NORMAL, error);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    error = last_error_text();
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
    DWORD chunk = static_cast<DWORD>(left < MaxFileChunk ? left : MaxFileChunk), n = 0;
    if (!ReadFile(to_handle(file.handle), out + done, chunk, &n, nullptr)) {
      error = last_error_text();
      break;
    }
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

bool create_regular_file(const std::string& path, OutputFile& file, std::string& error) {
  file = OutputFile{};
  if (is_device_name(path)) {
    error = "not a regular file";
    return false;
  }
  // OPEN_ALWAYS, not CREATE_ALWAYS: nothing is emptied before the handle is
  // known to be a file on a disk.
  HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return false;
  }
  if (!is_disk_file(h, error) || !SetEndOfFile(h)) {
    if (error.empty()) error = last_error_text();
    CloseHandle(h);
    return false;
  }
  file.handle = reinterpret_cast<intptr_t>(h);
  return true;
}

void close_file(OutputFile& file) {
  if (file.handle != -1) CloseHandle(to_handle(file.handle));
  file = OutputFile{};
}

int64_t write_some(intptr_t handle, const char* data, uint64_t size, std::string& error) {
  DWORD n = 0;
  if (WriteFile(to_handle(handle), data, static_cast<DWORD>(size), &n, nullptr)) return n;
  error = last_error_text();
  return -1;
}

bool find_save_target(const std::string& path, SaveTarget& target, std::string& error) {
  if (is_device_name(path)) {
    error = "not a regular file";
    return false;
  }
  if (!resolve_target(wide_path(path), target.wide_name, error)) return false;
  const DWORD attributes = GetFileAttributesW(target.wide_name.c_str());
  target.exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (target.exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "not a regular file";
    return false;
  }
  return true;
}

// CREATE_NEW, so that an existing file is never written through.
NewFile create_beside(SaveTarget& target, const std::string& suffix, intptr_t& handle,
                      std::string& error) {
  target.wide_temp = target.wide_name + std::wstring(suffix.begin(), suffix.end());
  HANDLE h = CreateFileW(target.wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const bool exists = GetLastError() == ERROR_FILE_EXISTS;
    error = last_error_text();
    return exists ? NewFile::Exists : NewFile::Failed;
  }
  handle = reinterpret_cast<intptr_t>(h);
  return NewFile::Created;
}

bool close_saved(intptr_t handle, bool sync, std::string& error) {
  bool ok = !sync || FlushFileBuffers(to_handle(handle));
  if (!ok) error = last_error_text();
  if (!CloseHandle(to_handle(handle)) && ok) {
    error = last_error_text();
    ok = false;
  }
  return ok;
}

bool rename_over(const SaveTarget& target, std::string& error) {
  if (MoveFileExW(target.wide_temp.c_str(), target.wide_name.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return true;
  error = last_error_text();
  return false;
}

void remove_temporary(const SaveTarget& target) { DeleteFileW(target.wide_temp.c_str()); }

uint64_t process_number() { return GetCurrentProcessId(); }

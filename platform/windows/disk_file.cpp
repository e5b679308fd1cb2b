#include "platform/windows/disk_file.h"

#include "platform/device_names.h"
#include "platform/path_text.h"
#include "platform/windows/error_text.h"

namespace {

// UTF-16 text in the code units the wide-character calls take (wchar_t is
// 16 bits on Windows).
std::wstring to_wide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }
std::u16string to_utf16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

// A UTF-8 name as UTF-8, anything else in the ANSI code page, which maps
// every byte to some character.
std::wstring name_text(const std::string& path) {
  if (is_utf8(path)) return to_wide(utf8_to_utf16(path));
  const int n =
      MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0);
  std::wstring text(n > 0 ? n : 0, L'\0');
  if (n > 0)
    MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), text.data(), n);
  return text;
}

}  // namespace

std::wstring wide_path(const std::string& path) {
  // The calls read a name up to its first zero: a name with one inside
  // would open another file than the one the user named.
  if (path.empty() || path.find('\0') != std::string::npos || path.size() > 0x7FFFFFFF) return {};
  const std::wstring text = name_text(path);
  if (is_verbatim_path(to_utf16(text))) return to_wide(verbatim_path(to_utf16(text)));
  // The full path resolves a relative name against the current folder,
  // "." and "..", and "/" as the Win32 calls would, which the verbatim form
  // leaves to the caller.
  std::wstring full(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD n =
        GetFullPathNameW(text.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return text;  // the open then says what is wrong
    if (n < full.size()) {
      full.resize(n);
      return to_wide(verbatim_path(to_utf16(full)));
    }
    full.assign(n, L'\0');
  }
  return text;
}

bool is_disk_file(HANDLE h, std::string& error) {
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = "not a regular file";
    return false;
  }
  return true;
}

HANDLE open_disk_file(const std::string& path, DWORD flags, std::string& error) {
  if (is_device_name(path)) {
    error = "not a regular file";
    return INVALID_HANDLE_VALUE;
  }
  HANDLE h = CreateFileW(wide_path(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return h;
  }
  if (!is_disk_file(h, error)) {
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

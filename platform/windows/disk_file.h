// How the Windows layer opens files: through the wide-character calls, with
// every name in the "\\?\" form, so that names beyond ASCII (in UTF-8 or the
// ANSI code page, see platform/path_text.h) and beyond 260 characters reach
// the disk. Only files on a disk are kept open.
#pragma once

#include <windows.h>

#include <string>

// The name of the path as the wide-character calls take it: the text
// converted to UTF-16, made a full path, in the verbatim "\\?\" form. Empty
// for a name that cannot be a file's (a zero byte inside, say).
std::wstring wide_path(const std::string& path);

// False, with the reason, unless the handle is a file on a disk: a console,
// a pipe, a serial port or a folder is refused before a byte is read, so a
// name typed by the user can never block the engine.
bool is_disk_file(HANDLE h, std::string& error);

// Opens an existing file on a disk for reading (shared for reading, writing
// and deleting), with the attribute and hint flags given; a device name is
// refused without being opened. INVALID_HANDLE_VALUE on failure, with the
// reason.
HANDLE open_disk_file(const std::string& path, DWORD flags, std::string& error);

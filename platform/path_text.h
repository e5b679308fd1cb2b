// How a file name typed by the user becomes the name Windows opens. A GUI
// sends the bytes of its own encoding: UTF-8 (python-chess, most modern
// GUIs) or the ANSI code page (older Windows GUIs). A name that is valid
// UTF-8 is read as UTF-8, anything else in the ANSI code page; ASCII is the
// same in both. The engine keeps the bytes as received for everything it
// prints, and converts only where it opens the file.
//
// Pure functions of the text, so that they are the same (and testable) on
// every system.
#pragma once

#include <string>

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool is_utf8(const std::string& text);

// The UTF-16 text of well-formed UTF-8 (see is_utf8); empty otherwise.
std::u16string utf8_to_utf16(const std::string& text);

// True for a name in the "\\?\" form, which Windows passes to the file
// system without reading it as a Win32 path (no length limit, no device
// names, no "." or ".." folders).
bool is_verbatim_path(const std::u16string& path);

// The "\\?\" form of a full path (one that starts with a drive letter and
// a backslash, or with "\\server\share"): C:\a becomes \\?\C:\a and
// \\server\share\a becomes \\?\UNC\server\share\a, so that a path longer
// than 260 characters can be opened. A path already in the verbatim or
// device namespace, or one of another form, comes back unchanged. In a
// verbatim path every "/" becomes "\", since the file system takes only
// the latter and "/" is never part of a Windows file name.
std::u16string verbatim_path(const std::u16string& full_path);

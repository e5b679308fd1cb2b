/*
 * Decodes UTF-8 one code point at a time for both the check and the conversion to UTF-16, so the
 * two accept the same texts. The path functions work on UTF-16 and change only prefixes and
 * slashes, without asking the system or resolving relative parts.
 */
#include "platform/path_text.h"

#include <cstdint>

namespace {

bool is_separator(char16_t c) { return c == u'\\' || c == u'/'; }

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the well-formed sequence at text[i], and its length in
// bytes; length 0 when the bytes there are not well-formed UTF-8.
uint32_t decode_at(const std::string& text, size_t i, size_t& length) {
  length = 0;
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  size_t n = 0;
  // The smallest value that needs n bytes: E0 80 80 decodes to 0, below 0x800, and is refused as
  // overlong.
  uint32_t code = 0, lowest = 0;
  if (lead < 0x80) {
    length = 1;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // Callers keep i below the size, so the subtraction cannot wrap; a sequence cut off by the end
  // is malformed.
  if (text.size() - i < n) return 0;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[i + k]);
    if (!is_continuation(c)) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past Unicode's end.
  if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  length = n;
  return code;
}

bool starts_with(const std::u16string& text, const char16_t* prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

bool is_utf8(const std::string& text) {
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    decode_at(text, i, length);
    if (length == 0) return false;
  }
  return true;
}

std::u16string utf8_to_utf16(const std::string& text) {
  std::u16string out;
  for (size_t i = 0, length = 0; i < text.size(); i += length) {
    uint32_t code = decode_at(text, i, length);
    // Discards what was already converted. Empty input gives the same result, so only is_utf8
    // tells the two apart.
    if (length == 0) return {};
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      // Splits the remaining 20 bits into a surrogate pair: 0x1F600 leaves 0xF600, which gives
      // 0xD83D and 0xDE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
  }
  return out;
}

bool is_verbatim_path(const std::u16string& path) { return starts_with(path, u"\\\\?\\"); }

std::u16string verbatim_path(const std::u16string& full_path) {
  std::u16string path = full_path;
  if (is_verbatim_path(path)) {
    for (size_t i = 4; i < path.size(); ++i)
      if (path[i] == u'/') path[i] = u'\\';
    return path;
  }
  const bool drive = path.size() >= 3 && path[1] == u':' && is_separator(path[2]) &&
                     ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z'));
  // "\\.\" and "//?/" name devices; they keep their own form.
  const bool unc = path.size() >= 3 && is_separator(path[0]) && is_separator(path[1]) &&
                   path[2] != u'.' && path[2] != u'?' && !is_separator(path[2]);
  // A relative path, or a drive without a separator such as C:a, matches neither form and keeps
  // even its forward slashes.
  if (!drive && !unc) return path;
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // The UNC prefix ends in its own backslash, so the path's two leading ones are dropped.
  return drive ? u"\\\\?\\" + path : u"\\\\?\\UNC\\" + path.substr(2);
}

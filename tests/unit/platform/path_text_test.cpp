#include "platform/path_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Which bytes a GUI may send for a name: UTF-8 is read as UTF-8, anything
// else falls back to the ANSI code page.
TEST(PathText, Utf8OrTheAnsiCodePage) {
  const struct {
    std::string bytes;
    bool utf8;
  } cases[] = {
      {"", true},
      {"C:\\syzygy\\KQvK.rtbw", true},
      {"C:\\Users\\J\xC3\xBCrgen\\syzygy", true},  // ü in UTF-8
      {"C:\\Users\\J\xFCrgen\\syzygy", false},     // ü in cp1252
      {"\xE2\x82\xAC", true},                      // the euro sign
      {"\xF0\x9F\x93\x96 book.bin", true},         // beyond the first plane
      {"\xE6\x97\xA5\xE6\x9C\xAC", true},          // CJK
      {"\x80", false},                             // a lone continuation byte
      {"\xC3", false},                             // cut short at the end
      {"\xC3(", false},                            // lead byte without its follower
      {"\xE2\x82", false},                         // three-byte form cut short
      {"\xC0\xAF", false},                         // overlong "/"
      {"\xE0\x80\xAF", false},                     // overlong "/" in three bytes
      {"\xED\xA0\x80", false},                     // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},                 // past U+10FFFF
      {"\xF5\x80\x80\x80", false},
      {"caf\xE9.bin", false},  // é in cp1252
      {"Gr\xC3\xB6\xC3\x9F"
       "e \xE0 la",
       false},  // a mixture is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_utf8(c.bytes), c.utf8) << c.bytes;
}

TEST(PathText, Utf8BecomesUtf16) {
  EXPECT_EQ(utf8_to_utf16("C:\\J\xC3\xBCrgen-tb"), u"C:\\J\u00FCrgen-tb");
  EXPECT_EQ(utf8_to_utf16("\xE2\x82\xAC\xE6\x97\xA5"), u"\u20AC\u65E5");
  // Beyond the first plane: a surrogate pair.
  EXPECT_EQ(utf8_to_utf16("\xF0\x9F\x93\x96"), std::u16string({0xD83D, 0xDCD6}));
  EXPECT_EQ(utf8_to_utf16("\xF4\x8F\xBF\xBF"), std::u16string({0xDBFF, 0xDFFF}));
  EXPECT_EQ(utf8_to_utf16(""), u"");
  EXPECT_EQ(utf8_to_utf16("J\xFCrgen"), u"");
}

TEST(PathText, LongPathForms) {
  const struct {
    std::u16string full, verbatim;
  } cases[] = {
      {u"C:\\tb\\KQvK.rtbw", u"\\\\?\\C:\\tb\\KQvK.rtbw"},
      {u"z:\\tmp", u"\\\\?\\z:\\tmp"},
      {u"C:/tb/KQvK.rtbw", u"\\\\?\\C:\\tb\\KQvK.rtbw"},
      {u"\\\\server\\share\\book.bin", u"\\\\?\\UNC\\server\\share\\book.bin"},
      // Already verbatim: only the "/" the engine adds when it joins a
      // folder and a file name changes.
      {u"\\\\?\\C:\\tb", u"\\\\?\\C:\\tb"},
      {u"\\\\?\\C:\\tb/KQvK.rtbw", u"\\\\?\\C:\\tb\\KQvK.rtbw"},
      {u"\\\\?\\UNC\\server\\share", u"\\\\?\\UNC\\server\\share"},
      // Devices and forms that are not full paths stay as they are.
      {u"\\\\.\\COM1", u"\\\\.\\COM1"},
      {u"//?/C:/x", u"//?/C:/x"},
      {u"book.bin", u"book.bin"},
      {u"C:book.bin", u"C:book.bin"},
      {u"\\tb\\KQvK.rtbw", u"\\tb\\KQvK.rtbw"},
      {u"", u""},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(verbatim_path(c.full) == c.verbatim) << std::string(c.full.begin(), c.full.end());
  }
  EXPECT_TRUE(is_verbatim_path(u"\\\\?\\C:\\x"));
  EXPECT_FALSE(is_verbatim_path(u"\\\\.\\C:\\x"));
  EXPECT_FALSE(is_verbatim_path(u"//?/C:/x"));
  EXPECT_FALSE(is_verbatim_path(u"C:\\x"));
}

// A path of 300 characters keeps every character in its long form.
TEST(PathText, LongPathKeepsItsLength) {
  const std::u16string folder = u"Z:\\tmp\\" + std::u16string(280, u'a') + u"\\KQvK.rtbw";
  const std::u16string verbatim = verbatim_path(folder);
  EXPECT_EQ(verbatim.size(), folder.size() + 4);
  EXPECT_TRUE(verbatim.substr(4) == folder);
}

}  // namespace

#include "platform/device_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(DeviceNames, ReservedNamesInAnyFolderCaseAndExtension) {
  const struct {
    std::string path;
    bool device;
  } cases[] = {
      {"CON", true},           {"con", true},            {"Con.bin", true},
      {"NUL", true},           {"nul.rtbw", true},       {"AUX", true},
      {"PRN.txt", true},       {"COM1", true},           {"com9.bin", true},
      {"LPT1", true},          {"lpt9.hsh", true},       {"C:\\tb\\CON.rtbw", true},
      {"C:/tb/aux", true},     {"Z:\\tmp\\NUL", true},   {"C:CON", true},
      {"CON .txt", true},      {"CONIN$", true},         {"conout$", true},
      {"\\\\.\\COM2", true},   {"//./pipe/engine", true}, {"\\\\?\\CON", true},
      // Names that merely look like devices are files.
      {"COM0", false},         {"COM10", false},         {"LPT", false},
      {"CONSOLE.bin", false},  {"icon", false},          {"CON\\book.bin", false},
      {"C:\\tb\\KQvK.rtbw", false}, {"book.bin", false}, {"", false},
      {"C:\\", false},         {"nul-book.bin", false},
      // The verbatim form of long paths names a device only right after
      // its prefix; its other spellings are the device namespace.
      {"\\\\?\\C:\\x.bin", false}, {"\\\\?\\C:\\tb\\CON.rtbw", false},
      {"\\\\?\\UNC\\server\\share\\book.bin", false}, {"\\\\?\\com1", true},
      {"\\\\?\\NUL\\x", true},   {"//?/C:/x.bin", true},   {"\\\\?/C:\\x.bin", true},
      {"\\\\.\\C:\\x.bin", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_device_name(c.path), c.device) << c.path;
}

}  // namespace

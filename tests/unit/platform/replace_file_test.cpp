#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/regular_file.h"

namespace {

namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    path = fs::path(testing::TempDir()) /
           ("tolmarin-replace-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

bool replace(const std::string& path, const std::string& text, std::string& error) {
  error.clear();
  return replace_file(path, text.data(), text.size(), error);
}

// A save of each kind of target: a new file, an old one (its permission
// bits kept), one behind a link (the link stays) and a dangling link's
// target. Only the target changes; no temporary file stays behind.
TEST(ReplaceFile, WritesTheTargetAndLeavesNothingElse) {
  Folder dir;
  write_text(dir.file("old.bin"), "old bytes");
  ASSERT_EQ(::chmod(dir.file("old.bin").c_str(), 0600), 0);
  write_text(dir.file("linked.bin"), "linked");
  fs::create_symlink("linked.bin", dir.file("link.bin"));
  fs::create_symlink("created.bin", dir.file("dangling.bin"));
  struct Case {
    const char* name;
    const char* written;
  } cases[] = {{"new.bin", "new.bin"},
               {"old.bin", "old.bin"},
               {"link.bin", "linked.bin"},
               {"dangling.bin", "created.bin"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(replace(dir.file(c.name), std::string("saved ") + c.name, error))
        << c.name << ": " << error;
    EXPECT_EQ(contents(dir.file(c.written)), std::string("saved ") + c.name);
  }
  EXPECT_TRUE(fs::is_symlink(dir.file("link.bin")));
  EXPECT_EQ(fs::status(dir.file("old.bin")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 6u);
}

// A temporary name already taken (a file, or a link planted under it) is
// passed over, never written through; the next name is used.
TEST(ReplaceFile, TakenTemporaryNamesArePassedOver) {
  Folder dir;
  const std::string target = dir.file("table.hsh");
  const std::string taken = target + "." + std::to_string(::getpid()) + "-0.tmp";
  const std::string victim = dir.file("victim");
  write_text(victim, "untouched");
  fs::create_symlink(victim, taken);
  write_text(target + "." + std::to_string(::getpid()) + "-1.tmp", "earlier run");
  std::string error;
  ASSERT_TRUE(replace(target, "fresh", error)) << error;
  EXPECT_EQ(contents(target), "fresh");
  EXPECT_EQ(contents(victim), "untouched");
  EXPECT_FALSE(fs::exists(target + "." + std::to_string(::getpid()) + "-2.tmp"));
}

// What cannot be saved to says why and changes nothing.
TEST(ReplaceFile, RefusalsSayWhy) {
  Folder dir;
  fs::create_directory(dir.file("folder"));
  struct Case {
    std::string path;
    const char* reason;
  } cases[] = {{"", "no file name"},
               {dir.file("folder"), "not a regular file"},
               {dir.file("missing/file.bin"), "No such file or directory"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(replace(c.path, "bytes", error)) << c.path;
    EXPECT_EQ(error, c.reason) << c.path;
  }
  EXPECT_TRUE(fs::is_empty(dir.file("folder")));
}

}  // namespace

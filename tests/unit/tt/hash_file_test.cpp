#include "tt/hash_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tt/transposition_table.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t Mb = uint64_t(1) << 20;

class HashFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    dir = fs::temp_directory_path() / ("tolmarin_hash_" + std::to_string(seed()));
    fs::create_directories(dir);
    TT.file_name = (dir / "table.hsh").string();
    TT.resize(1);
    TT.clear();
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    TT.file_name = "hash.hsh";
  }

  static uint64_t table_bytes() { return TT.cluster_count * sizeof(HashBucket); }
  static const char* table_data() { return reinterpret_cast<const char*>(TT.table); }
  // Written behind the table's back: the next clear must not take the table
  // for the zero one it left.
  static void fill_table(unsigned char byte) {
    std::memset(static_cast<void*>(TT.table), byte, table_bytes());
    TT.fresh_block = false;
  }

  // Distinct entries spread over the table.
  static void store_entries(int n) {
    std::mt19937_64 rng(12345);
    for (int i = 0; i < n; ++i) {
      Key key = rng() | (Key(1) << 48);
      bool found;
      TT.probe(key, found)->save(key, i % 600 - 300, i & 1, BoundExact, i % 60, i + 1, -i % 90);
    }
  }

  static std::vector<char> file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void write_file(const std::vector<char>& bytes) const {
    std::ofstream out(TT.file_name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<char> pattern(size_t size) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
  }

  fs::path dir;
};

TEST_F(HashFileTest, SavedImageIsTheTableAndLoadsBackAtItsSize) {
  TT.resize(16);
  store_entries(5000);
  ASSERT_TRUE(save_to_file());
  std::vector<char> saved = file_bytes(TT.file_name);
  ASSERT_EQ(saved.size(), 16777216u);
  EXPECT_EQ(std::memcmp(saved.data(), table_data(), saved.size()), 0);
  // Nothing but the file is left in its folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  TT.resize(64);
  EXPECT_EQ(TT.cluster_count, 64 * Mb / 32);
  ASSERT_TRUE(load_from_file());
  EXPECT_EQ(TT.size_mb, 16u);
  EXPECT_EQ(TT.cluster_count, 16 * Mb / 32);
  EXPECT_EQ(std::memcmp(saved.data(), table_data(), saved.size()), 0);
}

TEST_F(HashFileTest, ShortAndOddFilesLoadTheirWholeClusters) {
  struct Case {
    uint64_t table_mb;
    uint64_t file_size;
    uint64_t size_after_mb;
  };
  const Case cases[] = {
      {2, Mb - 1, 2},   // below 1 MiB: the current size stays
      {2, 70, 2},       // two whole clusters and six stray bytes
      {2, 31, 2},       // not even one cluster
      {2, Mb + 45, 1},  // whole megabytes decide the size
      {1, 0, 1},        // empty file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file_size);
    TT.resize(c.table_mb);
    fill_table(0x11);
    std::vector<char> bytes = pattern(c.file_size);
    write_file(bytes);
    ASSERT_TRUE(load_from_file());
    EXPECT_EQ(TT.size_mb, c.size_after_mb);
    uint64_t loaded = std::min(c.file_size / 32 * 32, table_bytes());
    if (loaded) {
      EXPECT_EQ(std::memcmp(table_data(), bytes.data(), loaded), 0);
    }
    // A reallocation clears; otherwise what was not loaded stays.
    char rest = c.size_after_mb == c.table_mb ? 0x11 : 0;
    size_t changed = 0;
    for (uint64_t i = loaded; i < table_bytes(); ++i) changed += table_data()[i] != rest;
    EXPECT_EQ(changed, 0u);
  }
}

// A load into a table just made, then a clear: nothing of the file is left.
TEST_F(HashFileTest, ClearAfterALoadIntoANewTableZeroesIt) {
  TT.resize(2);
  write_file(pattern(Mb + 45));
  ASSERT_TRUE(load_from_file());
  ASSERT_EQ(TT.size_mb, 1u);
  TT.clear();
  size_t nonzero = 0;
  for (uint64_t i = 0; i < table_bytes(); ++i) nonzero += table_data()[i] != 0;
  EXPECT_EQ(nonzero, 0u);
}

TEST_F(HashFileTest, RandomImageLoadsAndTheTableStaysUsable) {
  std::mt19937 rng(99);
  std::vector<char> bytes(Mb + 7);
  for (char& b : bytes) b = static_cast<char>(rng());
  write_file(bytes);
  ASSERT_TRUE(load_from_file());
  EXPECT_EQ(TT.size_mb, 1u);
  store_entries(100000);
  EXPECT_GE(TT.fill_permille(), 0);
  EXPECT_LE(TT.fill_permille(), 1000);
}

TEST_F(HashFileTest, RefusedFilesLeaveTheTableAlone) {
  TT.resize(2);
  store_entries(1000);
  std::vector<char> before(table_data(), table_data() + table_bytes());
  auto unchanged = [&] {
    return TT.size_mb == 2 && std::memcmp(before.data(), table_data(), before.size()) == 0;
  };

  // Larger than the largest table: a sparse file costs no disk.
  fs::path huge = dir / "huge.hsh";
  { std::ofstream(huge, std::ios::binary).put('x'); }
  fs::resize_file(huge, (MaxHashMb + 1) * Mb);
  const fs::path refused[] = {huge, dir / "missing.hsh", dir};
  for (const fs::path& path : refused) {
    SCOPED_TRACE(path.string());
    TT.file_name = path.string();
    EXPECT_FALSE(load_from_file());
    EXPECT_TRUE(unchanged());
  }
}

// A load re-applies the page mode even when there is no file to read: a mode
// changed since the last resize reallocates (and so clears) the table.
TEST_F(HashFileTest, MissingFileStillAppliesThePageMode) {
  fill_table(0x11);
  TT.file_name = (dir / "missing.hsh").string();
  EXPECT_FALSE(load_from_file(true));
  EXPECT_EQ(TT.size_mb, 1u);
  char expected = TT.in_large_pages ? 0 : 0x11;
  size_t other = 0;
  for (uint64_t i = 0; i < table_bytes(); ++i) other += table_data()[i] != expected;
  EXPECT_EQ(other, 0u);
  // The mode is in force: re-applying it keeps the block.
  void* block = TT.block;
  TT.resize(0, true);
  EXPECT_EQ(TT.block, block);
}

TEST_F(HashFileTest, FailedSaveLeavesNothingBehind) {
  // A folder under the name, and a folder that does not exist.
  fs::create_directories(dir / "folder.hsh");
  TT.file_name = (dir / "folder.hsh").string();
  EXPECT_FALSE(save_to_file());
  EXPECT_TRUE(fs::is_directory(dir / "folder.hsh"));
  TT.file_name = (dir / "no" / "such.hsh").string();
  EXPECT_FALSE(save_to_file());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(HashFileTest, SaveReplacesAnOlderFile) {
  write_file(pattern(5 * Mb));
  store_entries(10);
  ASSERT_TRUE(save_to_file());
  std::vector<char> saved = file_bytes(TT.file_name);
  ASSERT_EQ(saved.size(), Mb);
  EXPECT_EQ(std::memcmp(saved.data(), table_data(), Mb), 0);
}

// A save keeps the permissions of the file it replaces and, through a
// symbolic link, writes the file the link names: the link stays a link.
// Links relative to their own folder, a chain of two, and a link to a file
// not yet written.
TEST_F(HashFileTest, SaveReplacesTheLinkedFileAndKeepsItsMode) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, what it names
    std::string target;
    bool target_exists;
  };
  const Case cases[] = {
      {"plain file", {}, "data/real.hsh", true},
      {"link to a file", {{"a.hsh", "data/real.hsh"}}, "data/real.hsh", true},
      {"chain of two",
       {{"a.hsh", "links/b.hsh"}, {"links/b.hsh", "../data/real.hsh"}},
       "data/real.hsh",
       true},
      {"dangling link", {{"a.hsh", "data/new.hsh"}}, "data/new.hsh", false},
  };
  // Where links cannot be made, file modes are not POSIX ones either.
  std::error_code failed;
  fs::create_symlink("probe.hsh", dir / "probe-link.hsh", failed);
  if (failed) GTEST_SKIP() << "no symbolic links here: " << failed.message();
  fs::remove(dir / "probe-link.hsh");

  const fs::perms mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  store_entries(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path root = dir / "case";
    fs::remove_all(root);
    fs::create_directories(root / "data");
    fs::create_directories(root / "links");
    for (const auto& [link, names] : c.links) fs::create_symlink(names, root / link);
    if (c.target_exists) {
      { std::ofstream(root / c.target, std::ios::binary) << "old contents"; }
      fs::permissions(root / c.target, mode);
    }

    TT.file_name = (root / (c.links.empty() ? c.target : c.links.front().first)).string();
    ASSERT_TRUE(save_to_file());
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(root / link.first)) << link.first;
    std::vector<char> saved = file_bytes(root / c.target);
    ASSERT_EQ(saved.size(), table_bytes());
    EXPECT_EQ(std::memcmp(saved.data(), table_data(), saved.size()), 0);
    if (c.target_exists) {
      EXPECT_EQ(fs::status(root / c.target).permissions() & fs::perms::all, mode);
    }
    // The links and the target, and no temporary left anywhere.
    size_t names = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      names += !entry.is_directory();
    }
    EXPECT_EQ(names, c.links.size() + 1);
  }
}

TEST_F(HashFileTest, SaveRefusesALinkLoop) {
  std::error_code failed;
  fs::create_symlink("b.hsh", dir / "a.hsh", failed);
  fs::create_symlink("a.hsh", dir / "b.hsh", failed);
  if (failed) GTEST_SKIP() << "no symbolic links here: " << failed.message();
  TT.file_name = (dir / "a.hsh").string();
  EXPECT_FALSE(save_to_file());
  EXPECT_TRUE(fs::is_symlink(dir / "a.hsh"));
  EXPECT_TRUE(fs::is_symlink(dir / "b.hsh"));
}

}  // namespace

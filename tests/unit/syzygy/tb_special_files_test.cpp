// Names in a tablebase folder that are not regular files: a FIFO or a device
// named like a table must be passed over at once, never opened and waited on.
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include "platform/file_mapping.h"
#include "tb_helpers.h"

namespace {

using namespace std::chrono_literals;

// Runs f on its own thread; if it has not finished in time, keeps opening
// the FIFOs for writing, which releases a reader blocked in open, so that the
// test fails instead of hanging.
template <typename F>
bool finishes_in_time(F f, const std::vector<std::string>& fifos) {
  auto done = std::async(std::launch::async, f);
  if (done.wait_for(10s) == std::future_status::ready) return true;
  do {
    for (const std::string& fifo : fifos) {
      int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  } while (done.wait_for(50ms) != std::future_status::ready);
  return false;
}

TEST(TBSpecialFiles, FifosAndDevicesAreNotTables) {
  init_test_tables();
  REQUIRE_TABLES();
  ScratchDir dir("special");
  const std::string wdl_fifo = dir.str() + "/KRvK.rtbw";
  const std::string dtz_fifo = dir.str() + "/KQvK.rtbz";
  ASSERT_EQ(::mkfifo(wdl_fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dtz_fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path / "KBvK.rtbw");
  std::filesystem::create_directory(dir.path / "KNvK.rtbw");
  dir.link("KQvK.rtbw");

  bool wdl_fifo_readable = true, device_readable = true, folder_readable = true;
  MapResult fifo_mapped = MapResult::Mapped;
  std::string found;
  ProbeState wdl_state = ProbeFailed, dtz_state = ProbeSuccess;
  int wdl = 0;
  bool in_time = finishes_in_time(
      [&] {
        wdl_fifo_readable = file_readable(wdl_fifo);
        device_readable = file_readable(dir.str() + "/KBvK.rtbw");
        folder_readable = file_readable(dir.str() + "/KNvK.rtbw");
        MappedFile mapping;
        int error = 0;
        fifo_mapped = map_file(dtz_fifo, mapping, error);
        unmap_file(mapping);

        testing::internal::CaptureStdout();
        tb_init(dir.str());
        found = testing::internal::GetCapturedStdout();
        // The WDL table is real; its DTZ name is the FIFO.
        TBPosition p("8/8/8/3k4/8/8/8/Q3K3 w - - 0 1");
        wdl = tb_query_wdl(p.pos, &wdl_state);
        tb_query_dtz(p.pos, &dtz_state);
      },
      {wdl_fifo, dtz_fifo});
  ASSERT_TRUE(in_time) << "tablebase set-up or probe blocked on a FIFO";
  EXPECT_FALSE(wdl_fifo_readable);
  EXPECT_FALSE(device_readable);
  EXPECT_FALSE(folder_readable);
  EXPECT_EQ(fifo_mapped, MapResult::CannotOpen);
  EXPECT_EQ(found, "info string Found 1 tablebases\n");
  EXPECT_EQ(wdl, 2);
  EXPECT_EQ(wdl_state, ProbeSuccess);
  EXPECT_EQ(dtz_state, ProbeFailed);
  tb_init("<empty>");
}

}  // namespace

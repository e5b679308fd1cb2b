#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace {

// The default of "Threads" counts the processors the process may run on, as
// taskset or a container leaves them, not the machine's.
TEST(SystemInfo, HardwareThreadsFollowTheAffinityMask) {
  cpu_set_t original;
  ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
  const int allowed = CPU_COUNT(&original);
  EXPECT_EQ(hardware_thread_count(), allowed);
  EXPECT_LE(hardware_thread_count(), logical_processor_count());

  // Keep the first one, then the first two, of the processors allowed now.
  for (int keep = 1; keep <= 2 && keep <= allowed; ++keep) {
    cpu_set_t fewer;
    CPU_ZERO(&fewer);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < keep; ++cpu)
      if (CPU_ISSET(cpu, &original)) CPU_SET(cpu, &fewer), ++kept;
    ASSERT_EQ(sched_setaffinity(0, sizeof fewer, &fewer), 0);
    EXPECT_EQ(hardware_thread_count(), keep);
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace

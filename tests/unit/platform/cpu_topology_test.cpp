// The processor lists of the topology tree ("0-3,8,10-11").
#include "platform/cpu_topology.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct CpuListCase {
  const char* text;
  bool ok;
  // Compared element by element, so "2,0-1 " must come out ascending, as 0, 1, 2, despite its
  // trailing space.
  std::vector<int> cpus;
};

TEST(CpuTopology, ProcessorLists) {
  const CpuListCase cases[] = {
      {"0-3,8,10-11", true, {0, 1, 2, 3, 8, 10, 11}},
      {"5", true, {5}},
      {"", true, {}},
      {"2,0-1 ", true, {0, 1, 2}},
      {"3-1", false, {}},
      {"1,,2", false, {}},
      {"0-", false, {}},
      {"x", false, {}},
      {"0-99999999999", false, {}},
  };
  for (const CpuListCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<int> cpus;
    EXPECT_EQ(parse_cpu_list(c.text, cpus), c.ok);
    // For a rejected text such as "3-1" only the false result counts; what the call leaves in the
    // output list is not checked.
    if (c.ok) {
      EXPECT_EQ(cpus, c.cpus);
    }
  }
}

}  // namespace

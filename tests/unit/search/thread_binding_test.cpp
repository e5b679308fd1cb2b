// Thread binding: the node list rule, the layout read from a fake topology
// tree, and the lines a binding prints.
#include "search/thread_binding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

NodeList repeated(std::initializer_list<std::pair<uint32_t, int>> runs) {
  NodeList list;
  for (auto [node, count] : runs) list.insert(list.end(), size_t(count), node);
  return list;
}

TEST(ThreadBinding, NodeListRule) {
  NodeList two_nodes = repeated({{0, 8}, {1, 8}});
  for (int t = 0; t < 16; ++t) two_nodes.push_back(uint32_t(t % 2));
  struct Case {
    int cores, nodes, logical;
    NodeList expected;
  } cases[] = {
      {16, 2, 32, two_nodes},            // cores node by node, then the siblings
      {8, 1, 16, repeated({{0, 16}})},   // one node, two threads per core
      {15, 1, 15, repeated({{0, 15}})},  // no second hardware threads
      {3, 2, 3, {0, 1}},                 // a core beyond an even share is dropped
      {4, 4, 6, {0, 1, 2, 3, 0, 1}},     // siblings in turn over the nodes
      {16, 0, 32, {}},                   // no node information: nothing is bound
      {0, 1, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.cores << " cores " << c.nodes << " nodes " << c.logical << " logical");
    EXPECT_EQ(build_node_list(c.cores, c.nodes, c.logical), c.expected);
  }
}

// A topology tree under /tmp: cpuN/topology files and nodeN/cpulist files.
struct FakeTopology {
  fs::path root;
  explicit FakeTopology(const std::string& tag) {
    root =
        fs::temp_directory_path() / ("tolmarin-topology-" + tag + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "cpu");
    fs::create_directories(root / "node");
  }
  ~FakeTopology() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text << "\n";
  }
  void cpu(int n, int package, int core, const std::string& siblings) const {
    fs::path dir = root / "cpu" / ("cpu" + std::to_string(n)) / "topology";
    write(dir / "physical_package_id", std::to_string(package));
    write(dir / "core_id", std::to_string(core));
    write(dir / "thread_siblings_list", siblings);
  }
  void node(int n, const std::string& cpus) const {
    write(root / "node" / ("node" + std::to_string(n)) / "cpulist", cpus);
  }
};

// Two packages of two cores with two threads each, one node per package.
void two_socket_machine(const FakeTopology& t) {
  for (int cpu = 0; cpu < 8; ++cpu) {
    int core = cpu % 4;  // cpus 0-3 first threads, 4-7 their siblings
    t.cpu(cpu, core / 2, core % 2, std::to_string(core) + "," + std::to_string(core + 4));
  }
  t.node(0, "0-1,4-5");
  t.node(1, "2-3,6-7");
}

TEST(ThreadBinding, LayoutFromTopologyTree) {
  FakeTopology t("layout");
  two_socket_machine(t);
  // Stray entries the reader must pass over.
  fs::create_directories(t.root / "cpu" / "cpufreq");
  fs::create_directories(t.root / "node" / "node_extra");
  CpuLayout layout;
  ASSERT_TRUE(read_cpu_layout(t.root.string(), layout));
  EXPECT_EQ(layout.cores, 4);
  EXPECT_EQ(layout.logical, 8);
  EXPECT_EQ(layout.multi_thread_cores, 4);
  ASSERT_EQ(layout.node_cpus.size(), 2u);
  EXPECT_EQ(layout.node_cpus[1], (std::vector<int>{2, 3, 6, 7}));
  const NodeList expected = {0, 0, 1, 1, 0, 1, 0, 1};
  EXPECT_EQ(search_node_list(layout), expected);
  EXPECT_EQ(clear_node_list(layout), expected);
  EXPECT_EQ(best_node(2, t.root.string()), 1);
  EXPECT_EQ(best_node(7, t.root.string()), 1);
  EXPECT_EQ(best_node(8, t.root.string()), -1);
}

TEST(ThreadBinding, ClearingWorkersCountTwoThreadsPerCore) {
  // One core with four hardware threads: search threads use all four,
  // clearing workers count two, as the older layout query reports.
  FakeTopology t("smt4");
  for (int cpu = 0; cpu < 4; ++cpu) t.cpu(cpu, 0, 0, "0-3");
  t.node(0, "0-3");
  CpuLayout layout;
  ASSERT_TRUE(read_cpu_layout(t.root.string(), layout));
  EXPECT_EQ(search_node_list(layout).size(), 4u);
  EXPECT_EQ(clear_node_list(layout).size(), 2u);
}

TEST(ThreadBinding, NoNodeOrProcessorInformationMeansNoLayout) {
  FakeTopology no_nodes("no-nodes");
  no_nodes.cpu(0, 0, 0, "0");
  CpuLayout layout;
  EXPECT_FALSE(read_cpu_layout(no_nodes.root.string(), layout));
  EXPECT_EQ(best_node(0, no_nodes.root.string()), -1);

  FakeTopology no_cpus("no-cpus");
  no_cpus.node(0, "0");
  EXPECT_FALSE(read_cpu_layout(no_cpus.root.string(), layout));
  EXPECT_FALSE(read_cpu_layout("/nonexistent/tolmarin", layout));
  EXPECT_EQ(layout.node_cpus.size(), 0u);
}

// The line a binding prints, from a thread of its own so that the test's
// thread keeps its affinity.
std::string bind_output(uint64_t index, const NodeList& list, const CpuLayout& layout) {
  testing::internal::CaptureStdout();
  std::thread([&] { bind_listed_thread(index, list, layout); }).join();
  return testing::internal::GetCapturedStdout();
}

TEST(ThreadBinding, PrintsOneWholeLinePerBinding) {
  CpuLayout machine;
  if (!read_cpu_layout(SystemTopologyRoot, machine))
    GTEST_SKIP() << "skipping: no processor topology on this machine";
  const NodeList list = search_node_list(machine);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(bind_output(0, list, machine), "Bind thread 0 to node 0\n");
  // Beyond the list: not bound, nothing printed.
  EXPECT_EQ(bind_output(list.size(), list, machine), "");

  // A node whose processors do not exist cannot be bound to; one without
  // processors is skipped silently.
  CpuLayout missing;
  missing.node_cpus = {{60000}, {}};
  EXPECT_EQ(bind_output(1, {0, 0}, missing), "Failed to bind thread 1 to node 0\n");
  EXPECT_EQ(bind_output(1, {0, 1}, missing), "");
}

}  // namespace

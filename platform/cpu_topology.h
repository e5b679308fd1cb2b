// The processor layout (cores, hardware threads, NUMA nodes) and binding the
// calling thread to a set of processors.
#pragma once

#include <string>
#include <vector>

// Where the system publishes its processor and node layout.
constexpr const char* SystemTopologyRoot = "/sys/devices/system";

struct CpuLayout {
  int cores = 0;               // physical cores
  int logical = 0;             // hardware threads of all cores
  int multi_thread_cores = 0;  // cores with more than one hardware thread
  // The processors of each NUMA node, in ascending node number; node index i
  // of the binding is the i-th node present.
  std::vector<std::vector<int>> node_cpus;
};

// Reads the layout from the topology tree under root (cpu/cpuN/topology and
// node/nodeN/cpulist). False, with an empty layout, when the tree has no
// processor or no node information.
bool read_cpu_layout(const std::string& root, CpuLayout& layout);

// Parses a processor list such as "0-3,8,10-11"; false on malformed text.
bool parse_cpu_list(const std::string& text, std::vector<int>& cpus);

// Restricts the calling thread to the processors; false when the system
// refuses or the list is empty.
bool bind_current_thread(const std::vector<int>& cpus);

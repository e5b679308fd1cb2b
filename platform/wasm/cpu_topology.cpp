#include "platform/cpu_topology.h"

// A WebAssembly host shows no processor layout and binds no thread: its
// threads are workers that the host places where it likes.
bool read_cpu_layout(const std::string&, CpuLayout& layout) {
  layout = CpuLayout{};
  return false;
}

bool bind_current_thread(const std::vector<int>&) { return false; }

#include "search/thread_binding.h"

#include <mutex>

#include "platform/console.h"

namespace {

struct SearchBinding {
  CpuLayout layout;
  NodeList list;
};

// Search threads start together, so the layout is read once for all of them.
const SearchBinding& search_binding() {
  static SearchBinding binding;
  static std::once_flag once;
  std::call_once(once, [] {
    if (read_cpu_layout(SystemTopologyRoot, binding.layout))
      binding.list = search_node_list(binding.layout);
  });
  return binding;
}

const std::vector<int>* node_processors(const CpuLayout& layout, uint32_t node) {
  if (node >= layout.node_cpus.size() || layout.node_cpus[node].empty()) return nullptr;
  return &layout.node_cpus[node];
}

}  // namespace

NodeList build_node_list(int cores, int nodes, int logical) {
  NodeList list;
  if (nodes <= 0 || cores < 0) return list;
  for (int n = 0; n < nodes; ++n) list.insert(list.end(), size_t(cores / nodes), uint32_t(n));
  for (int t = 0; t < logical - cores; ++t) list.push_back(uint32_t(t % nodes));
  return list;
}

NodeList search_node_list(const CpuLayout& layout) {
  return build_node_list(layout.cores, int(layout.node_cpus.size()), layout.logical);
}

NodeList clear_node_list(const CpuLayout& layout) {
  const int logical = layout.cores + layout.multi_thread_cores;
  return build_node_list(layout.cores, int(layout.node_cpus.size()), logical);
}

namespace {

int clear_node_of(const CpuLayout& layout, uint64_t index) {
  const NodeList list = clear_node_list(layout);
  return index < list.size() ? int(list[index]) : -1;
}

}  // namespace

void bind_listed_thread(uint64_t index, const NodeList& list, const CpuLayout& layout) {
  if (index >= list.size()) return;
  const uint32_t node = list[index];
  const std::vector<int>* cpus = node_processors(layout, node);
  if (!cpus) return;
  const bool bound = bind_current_thread(*cpus);
  // One whole line under the console lock: threads bind at the same moment
  // and their lines must not break into each other or into "info" lines.
  sync_println(std::string(bound ? "Bind thread " : "Failed to bind thread ") +
               std::to_string(index) + " to node " + std::to_string(node));
}

void bind_search_thread(uint64_t index) {
  const SearchBinding& binding = search_binding();
  bind_listed_thread(index, binding.list, binding.layout);
}

int best_node(uint64_t index, const std::string& topology_root) {
  CpuLayout layout;
  if (!read_cpu_layout(topology_root, layout)) return -1;
  return clear_node_of(layout, index);
}

int best_node(uint64_t index) { return best_node(index, SystemTopologyRoot); }

// Clearing workers are short-lived and rare, so they read the layout anew.
void bind_clear_thread(uint64_t index) {
  CpuLayout layout;
  if (!read_cpu_layout(SystemTopologyRoot, layout)) return;
  const int node = clear_node_of(layout, index);
  if (node < 0) return;
  if (const std::vector<int>* cpus = node_processors(layout, uint32_t(node)))
    bind_current_thread(*cpus);
}

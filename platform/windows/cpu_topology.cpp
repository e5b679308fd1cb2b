#include "platform/cpu_topology.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace {

// Processors are numbered across groups: group g, bit b is 64 g + b.
constexpr int GroupSize = 64;
constexpr int MaxGroups = 1 << 10;

using GetLayoutFn = BOOL(WINAPI*)(LOGICAL_PROCESSOR_RELATIONSHIP,
                                  PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, PDWORD);
using GetNodeMaskFn = BOOL(WINAPI*)(USHORT, PGROUP_AFFINITY);
using SetGroupAffinityFn = BOOL(WINAPI*)(HANDLE, const GROUP_AFFINITY*, PGROUP_AFFINITY);

// The processor-group calls are looked up at run time: older systems lack
// them, and binding is then skipped rather than the program refused.
template <typename Fn>
Fn kernel_function(const char* name) {
  HMODULE kernel = GetModuleHandleA("Kernel32.dll");
  FARPROC address = kernel ? GetProcAddress(kernel, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(address));
}

int count_bits(KAFFINITY mask) { return __builtin_popcountll(static_cast<unsigned long long>(mask)); }

void append_processors(const GROUP_AFFINITY& affinity, std::vector<int>& cpus) {
  for (int bit = 0; bit < GroupSize; ++bit)
    if (affinity.Mask & (KAFFINITY(1) << bit)) cpus.push_back(affinity.Group * GroupSize + bit);
}

// The layout records of every relationship; empty when the system has none
// to give.
std::unique_ptr<char[]> layout_records(GetLayoutFn get_layout, DWORD& length) {
  length = 0;
  if (get_layout(RelationAll, nullptr, &length) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      length == 0)
    return nullptr;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[length]);
  if (!buffer ||
      !get_layout(RelationAll, reinterpret_cast<PSYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX>(buffer.get()),
                  &length))
    return nullptr;
  return buffer;
}

}  // namespace

bool read_cpu_layout(const std::string& root, CpuLayout& layout) {
  layout = CpuLayout{};
  // The system is the only source of the layout here; a folder tree of
  // another system names nothing.
  auto get_layout = kernel_function<GetLayoutFn>("GetLogicalProcessorInformationEx");
  if (root != SystemTopologyRoot || !get_layout) return false;
  DWORD length = 0;
  std::unique_ptr<char[]> buffer = layout_records(get_layout, length);
  if (!buffer) return false;

  auto node_mask = kernel_function<GetNodeMaskFn>("GetNumaNodeProcessorMaskEx");
  std::vector<std::pair<DWORD, std::vector<int>>> nodes;
  // Each record carries its own size; a record that would run past the end
  // is not read.
  constexpr DWORD Head = offsetof(SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX, Processor);
  for (DWORD offset = 0; offset + Head <= length;) {
    const auto* record =
        reinterpret_cast<const SYSTEM_LOGICAL_PROCESSOR_INFORMATION_EX*>(buffer.get() + offset);
    if (record->Size < Head || record->Size > length - offset) break;
    offset += record->Size;
    if (record->Relationship == RelationProcessorCore &&
        record->Size >= Head + sizeof(PROCESSOR_RELATIONSHIP)) {
      const PROCESSOR_RELATIONSHIP& core = record->Processor;
      const int groups = std::min<int>(core.GroupCount, ANYSIZE_ARRAY);
      int threads = 0;
      for (int g = 0; g < groups; ++g) threads += count_bits(core.GroupMask[g].Mask);
      ++layout.cores;
      layout.logical += threads;
      if (core.Flags == LTP_PC_SMT) ++layout.multi_thread_cores;
    } else if (record->Relationship == RelationNumaNode &&
               record->Size >= Head + sizeof(NUMA_NODE_RELATIONSHIP)) {
      const NUMA_NODE_RELATIONSHIP& node = record->NumaNode;
      GROUP_AFFINITY affinity = node.GroupMask;
      if (node_mask && node.NodeNumber <= 0xFFFF) node_mask(USHORT(node.NodeNumber), &affinity);
      std::vector<int> cpus;
      if (affinity.Group < MaxGroups) append_processors(affinity, cpus);
      nodes.emplace_back(node.NodeNumber, std::move(cpus));
    }
  }
  std::sort(nodes.begin(), nodes.end());
  for (auto& node : nodes) layout.node_cpus.push_back(std::move(node.second));
  if (layout.cores > 0 && !layout.node_cpus.empty()) return true;
  layout = CpuLayout{};
  return false;
}

// A node lies within one processor group, so the processors of the first
// one's group are the thread's new affinity. A process started with fewer
// processors (start /affinity, a job object) is refused a thread affinity
// beyond them, so the thread takes the node's processors that the process
// may use, as on Linux.
bool bind_current_thread(const std::vector<int>& cpus) {
  auto set_affinity = kernel_function<SetGroupAffinityFn>("SetThreadGroupAffinity");
  if (cpus.empty() || !set_affinity || cpus.front() < 0) return false;
  GROUP_AFFINITY affinity{};
  affinity.Group = static_cast<WORD>(cpus.front() / GroupSize);
  for (int cpu : cpus)
    if (cpu / GroupSize == affinity.Group) affinity.Mask |= KAFFINITY(1) << (cpu % GroupSize);
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && (affinity.Mask & process))
    affinity.Mask &= process;
  return set_affinity(GetCurrentThread(), &affinity, nullptr) != 0;
}

#include "platform/cpu_topology.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Far above any real machine; keeps a damaged list from asking for a huge set.
constexpr int MaxCpuNumber = 1 << 16;
constexpr size_t MaxFileBytes = 1 << 16;

// The first line of a small text file; false when it cannot be read. Only
// regular files are read, so a stray device or pipe in the tree never blocks.
bool read_first_line(const fs::path& path, std::string& line) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return false;
  std::ifstream in(path);
  if (!in) return false;
  line.clear();
  for (char c; line.size() < MaxFileBytes && in.get(c) && c != '\n';) line.push_back(c);
  return !in.bad();
}

bool read_int(const fs::path& path, int& value) {
  std::string line;
  if (!read_first_line(path, line)) return false;
  size_t i = 0;
  bool negative = i < line.size() && line[i] == '-';
  if (negative) ++i;
  if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return false;
  long long v = 0;
  for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i)
    v = std::min<long long>(v * 10 + (line[i] - '0'), MaxCpuNumber);
  value = int(negative ? -v : v);
  return true;
}

// Numbers of the entries named prefix + number in dir, ascending.
std::vector<int> numbered_entries(const fs::path& dir, const std::string& prefix) {
  std::vector<int> numbers;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = name.substr(prefix.size());
    if (digits.size() > 6 || !std::all_of(digits.begin(), digits.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      continue;
    numbers.push_back(std::stoi(digits));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

bool read_cores(const fs::path& cpu_root, CpuLayout& layout) {
  // One record per physical core, keyed by package and core number; the
  // sibling list tells how many hardware threads the core has.
  std::set<std::pair<int, int>> seen;
  for (int cpu : numbered_entries(cpu_root, "cpu")) {
    const fs::path topology = cpu_root / ("cpu" + std::to_string(cpu)) / "topology";
    int package = 0, core = 0;
    std::string siblings_text;
    std::vector<int> siblings;
    if (!read_int(topology / "physical_package_id", package) ||
        !read_int(topology / "core_id", core) ||
        !read_first_line(topology / "thread_siblings_list", siblings_text) ||
        !parse_cpu_list(siblings_text, siblings) || siblings.empty())
      continue;
    if (!seen.insert({package, core}).second) continue;
    ++layout.cores;
    layout.logical += int(siblings.size());
    if (siblings.size() > 1) ++layout.multi_thread_cores;
  }
  return layout.cores > 0;
}

bool read_nodes(const fs::path& node_root, CpuLayout& layout) {
  for (int node : numbered_entries(node_root, "node")) {
    std::string text;
    std::vector<int> cpus;
    const fs::path list = node_root / ("node" + std::to_string(node)) / "cpulist";
    // A node whose list cannot be read still counts; it has no processors
    // to bind to.
    if (read_first_line(list, text)) parse_cpu_list(text, cpus);
    layout.node_cpus.push_back(std::move(cpus));
  }
  return !layout.node_cpus.empty();
}

}  // namespace

bool parse_cpu_list(const std::string& text, std::vector<int>& cpus) {
  cpus.clear();
  size_t i = 0;
  auto number = [&](int& out) {
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    long long v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) &&
           v <= MaxCpuNumber)
      v = v * 10 + (text[i++] - '0');
    out = int(v);
    return v <= MaxCpuNumber;
  };
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (i < text.size()) {
    int first = 0, last = 0;
    if (!number(first)) return false;
    last = first;
    if (i < text.size() && text[i] == '-') {
      ++i;
      if (!number(last) || last < first) return false;
    }
    // No real list names a processor twice, so more entries than numbers
    // means damaged text.
    if (cpus.size() + size_t(last - first) > size_t(MaxCpuNumber)) return false;
    for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size()) return false;
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return true;
}

bool read_cpu_layout(const std::string& root, CpuLayout& layout) {
  layout = CpuLayout{};
  const fs::path base(root);
  if (read_cores(base / "cpu", layout) && read_nodes(base / "node", layout)) return true;
  layout = CpuLayout{};
  return false;
}

bool bind_current_thread(const std::vector<int>& cpus) {
  if (cpus.empty()) return false;
  const int highest = *std::max_element(cpus.begin(), cpus.end());
  if (highest < 0 || highest > MaxCpuNumber) return false;
  // A dynamically sized set: machines may have more processors than the
  // fixed cpu_set_t holds.
  cpu_set_t* set = CPU_ALLOC(highest + 1);
  if (!set) return false;
  const size_t bytes = CPU_ALLOC_SIZE(highest + 1);
  CPU_ZERO_S(bytes, set);
  for (int cpu : cpus)
    if (cpu >= 0) CPU_SET_S(cpu, bytes, set);
  const bool bound = pthread_setaffinity_np(pthread_self(), bytes, set) == 0;
  CPU_FREE(set);
  return bound;
}

// Transposition table figures: clearing a large table with one and with
// eight workers, writing it to a hash file and reading it back, and the cost
// of a probe and save on a table far larger than the caches.
// Usage: tt_bench [size in MB, default 1024] [folder for the hash file]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "tt/hash_file.h"
#include "tt/transposition_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of a few runs: the first clear also pays for mapping fresh pages.
double clear_time(int threads, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    // A table no one has written yet is not zeroed again: time real clears.
    TT.fresh_block = false;
    Clock::time_point start = Clock::now();
    TT.clear(ClearWorkers{static_cast<uint64_t>(threads)});
    double t = seconds_since(start);
    if (t < best) best = t;
  }
  return best;
}

void bench_probes(uint64_t count, bool hot) {
  std::mt19937_64 rng(2024);
  // The hot set fits in the first-level cache; the cold one hits the table
  // anywhere, as the search does.
  Key hot_keys[64];
  for (Key& k : hot_keys) k = rng();
  uint64_t found_count = 0;
  Clock::time_point start = Clock::now();
  for (uint64_t i = 0; i < count; ++i) {
    Key key = hot ? hot_keys[i & 63] : rng();
    bool found;
    HashEntry* e = TT.probe(key, found);
    found_count += found;
    if (!found) e->save(key, int(i & 255), false, BoundLower, int(i & 15), int(i & 0xFFF), 0);
  }
  double t = seconds_since(start);
  std::printf("Probe+save (%s keys): %.1f ns each, %.1f M/s (%llu found)\n",
              hot ? "64 hot" : "random", t * 1e9 / double(count), double(count) / t / 1e6,
              static_cast<unsigned long long>(found_count));
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t mb = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  if (mb == 0 || mb > MaxHashMb) mb = 1024;
  std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::temp_directory_path();

  Clock::time_point start = Clock::now();
  TT.resize(mb, true);
  if (TT.size_mb != mb) {
    std::printf("Could not allocate %llu MB\n", static_cast<unsigned long long>(mb));
    return 1;
  }
  std::printf("Table: %llu MB, %s pages; allocation %.3f s\n",
              static_cast<unsigned long long>(mb), TT.in_large_pages ? "large" : "ordinary",
              seconds_since(start));

  for (int threads : {1, 8})
    std::printf("Clear %llu MB, %d thread%s: %.1f ms (best of 3)\n",
                static_cast<unsigned long long>(mb), threads, threads > 1 ? "s" : "",
                clear_time(threads, 3) * 1000);

  bench_probes(20000000, false);
  bench_probes(20000000, true);

  TT.file_name = (folder / "tolmarin_tt_bench.hsh").string();
  start = Clock::now();
  bool saved = save_to_file();
  double save_time = seconds_since(start);
  start = Clock::now();
  bool loaded = saved && load_from_file(true);
  double load_time = seconds_since(start);
  std::error_code ignored;
  std::filesystem::remove(TT.file_name, ignored);
  if (!saved || !loaded) return 1;
  double gib = double(mb) / 1024;
  std::printf("Save %llu MB (written and synced to disk): %.3f s, %.2f GiB/s\n",
              static_cast<unsigned long long>(mb), save_time, gib / save_time);
  std::printf("Load %llu MB (file in the page cache): %.3f s, %.2f GiB/s\n",
              static_cast<unsigned long long>(mb), load_time, gib / load_time);
  return 0;
}

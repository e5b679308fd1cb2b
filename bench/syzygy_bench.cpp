// WDL and DTZ probe speed on a fixed list of 3- and 4-piece positions with the
// tables already mapped. Prints probes per second.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "board/piece_values.h"
#include "board/position.h"
#include "syzygy/tbprobe.h"
#include "uci/startup.h"

namespace {

// clang-format off
const char* Fens[] = {
  "8/8/8/3k4/8/8/8/Q3K3 w - - 0 1",     "8/8/8/3k4/8/8/8/R3K3 b - - 0 1",
  "8/8/8/3k4/8/8/4P3/4K3 w - - 0 1",    "8/8/1b6/3k4/8/8/8/R3K3 w - - 0 1",
  "8/3p4/8/3k4/8/2P5/8/4K3 w - - 0 1",  "8/3p4/8/3k4/8/2P5/8/4K3 b - - 0 1",
  "8/8/8/3k4/8/2B5/8/N3K3 w - - 0 1",   "r7/8/8/3k4/8/8/8/4K2R w - - 0 1",
  "q7/8/8/3k4/8/8/8/4K2Q b - - 0 1",    "8/8/8/2k5/8/8/1PP5/4K3 w - - 0 1",
  "8/8/2n5/3k4/8/8/8/4K2R w - - 0 1",   "8/8/8/3k4/8/8/6p1/R3K3 b - - 0 1",
  "8/8/8/3k4/8/8/8/RB2K3 w - - 0 1",    "8/1n6/8/3k4/8/8/8/N3K3 b - - 0 1",
  "8/8/8/3k4/8/8/8/QQ2K3 w - - 0 1",    "8/8/8/3k4/8/5r2/8/Q3K3 w - - 0 1",
};
// clang-format on

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  const std::string dir = std::string(TOLMARIN_DATA_DIR) + "/syzygy";
  // A single file stands for the whole table set here. Without it the run ends with status 0, so a
  // machine that has no tables reports a skip and not a failure.
  if (!std::filesystem::exists(dir + "/KQvK.rtbw")) {
    std::printf("syzygy_bench: no tables in %s, skipped\n", dir.c_str());
    return 0;
  }
  set_default_piece_values();
  init_tables();
  tb_init(dir);

  const int count = sizeof(Fens) / sizeof(Fens[0]);
  // Sized up front, because each position is given the address of its own element of states, which
  // must not move afterwards.
  std::vector<Position> positions(count);
  std::vector<PositionState> states(count);
  for (int i = 0; i < count; ++i)
    if (!positions[i].set_from_fen(Fens[i], false, &states[i], nullptr)) {
      std::printf("syzygy_bench: bad position %s\n", Fens[i]);
      return 1;
    }

  // First probes map and set up the tables.
  ProbeState state;
  // Both kinds of probe run once for all 16 positions, so neither timed loop below pays for that
  // first use.
  for (Position& pos : positions) {
    tb_query_wdl(pos, &state);
    tb_query_dtz(pos, &state);
  }

  // Both passes add their results here, and the printed total keeps the probes from being
  // optimised away.
  long checksum = 0;
  for (bool dtz : {false, true}) {
    // DTZ gets a tenth of the rounds: 5000 x 16 = 80000 probes against 50000 x 16 = 800000 for
    // WDL. The printed rate divides by each pass's own count, so the two stay comparable.
    const int rounds = dtz ? 5000 : 50000;
    auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; ++r)
      for (Position& pos : positions)
        checksum += dtz ? tb_query_dtz(pos, &state) : tb_query_wdl(pos, &state);
    double elapsed = seconds_since(start);
    std::printf("Syzygy %s probes: %.0f per second (%d positions x %d rounds)\n",
                dtz ? "DTZ" : "WDL", count * double(rounds) / elapsed, count, rounds);
  }
  // With the same tables and round counts this total should repeat from run to run, so a
  // difference points to changed probe results and not to changed speed.
  std::printf("Checksum: %ld\n", checksum);
  return 0;
}

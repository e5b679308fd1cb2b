// Prints the time of the start-up tables and the speed of perft 6 from the
// start position, single-threaded.
#include <chrono>
#include <cstdio>

#include "board/perft.h"
#include "board/piece_values.h"

namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  // A floating-point duration keeps the fractions of a millisecond that an integer one would cut
  // off.
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace

int main() {
  set_default_piece_values();
  init_piece_square_tables();
  // The clock starts only after the piece values and square tables are set, so the first figure
  // covers just the two calls it names.
  auto start = std::chrono::steady_clock::now();
  init_bitboards();
  init_keys();
  std::printf("init_bitboards + init_keys: %.2f ms\n", ms_since(start));

  Position pos;
  PositionState state;
  pos.set_from_fen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false, &state,
                   nullptr);
  start = std::chrono::steady_clock::now();
  uint64_t nodes = perft_count(pos, 6);
  double ms = ms_since(start);
  std::printf("perft 6: %llu nodes, %.0f ms, %.0f paths/second\n",
              static_cast<unsigned long long>(nodes), ms, nodes / (ms / 1000.0));
  // The known perft 6 count from the start position is 119060324. Any other total gives exit
  // status 1, so a script can notice broken move generation as well as read the speed.
  return nodes == 119060324 ? 0 : 1;
}

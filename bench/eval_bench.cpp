// Evaluation speed: evaluates a fixed list of positions over and over on one
// thread and prints evaluations per second, plus the cache sizes per thread.
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "board/bitboard.h"
#include "board/piece_values.h"
#include "board/position.h"
#include "eval/eval_state.h"
#include "eval/evaluate.h"
#include "uci/startup.h"

namespace {

// Openings, middle games and end games, so that lazy exits, value evaluators
// and the full evaluation all appear.
const char* const Fens[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 9",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkb1r/pp3ppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R b KQkq - 1 6",
    "2r2rk1/pp1bqppp/2n1pn2/3p4/2PP4/P1N1PN2/1PQ2PPP/R3KB1R w KQ - 0 12",
    "r2q1rk1/pb1nbppp/1p2pn2/2pp4/2PP4/1PN1PN2/PB2BPPP/R2Q1RK1 w - - 2 10",
    "3r1rk1/p4ppp/1pn1pn2/2q5/2P5/P1N1PP2/1P1Q2PP/2KR1B1R b - - 0 16",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5pk1/6p1/8/8/1b2B1P1/5PK1/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
    "8/8/4k3/8/4P3/4K3/7R/r7 w - - 0 1",
    "4k3/pp4pp/8/8/8/8/PP3PPP/4K3 w - - 0 1",
    "r4rk1/pp3ppp/8/3q4/8/8/PP3PPP/R2Q1RK1 w - - 0 1",
    "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "4k3/8/8/8/8/8/8/R3K3 w - - 0 1",
};

}  // namespace

int main() {
  // Start-up work is finished before the first position is set up, and long before the clock
  // starts, so none of it counts towards the speed.
  set_default_piece_values();
  init_tables();

  // The state a search thread holds, and the hooks that lead to it.
  auto eval_state = std::make_unique<EvalState>();
  // The one hooks object goes to all 16 positions, so they share a single EvalState, as the
  // positions of one search thread would.
  ThreadHooks hooks;
  attach_eval_state(hooks, *eval_state);
  constexpr int Count = sizeof(Fens) / sizeof(Fens[0]);
  // Both vectors get their full size at once. Position i is handed the address of states[i], so a
  // later growth of the vector would leave it pointing at freed memory.
  std::vector<PositionState> states(Count);
  std::vector<Position> positions(Count);
  for (int i = 0; i < Count; ++i)
    if (!positions[i].set_from_fen(Fens[i], false, &states[i], &hooks)) {
      // A FEN that is turned down ends the run with status 1 before anything is timed, so the
      // figures always cover the full list.
      std::fprintf(stderr, "bad FEN %s\n", Fens[i]);
      return 1;
    }

  constexpr int Rounds = 200000;
  // Adding up the scores and printing the total keeps the compiler from dropping the evaluate
  // calls as unused work. It also gives a number to compare between builds: a change meant only
  // for speed should leave it as it was.
  long long sum = 0;
  const auto start = std::chrono::steady_clock::now();
  // The whole list is walked once per round instead of repeating one position 200000 times, so
  // consecutive calls see different positions.
  for (int r = 0; r < Rounds; ++r)
    for (const Position& pos : positions) sum += evaluate(pos);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // 200000 rounds of 16 positions make 3200000 evaluations. At 1.6 seconds that would print
  // 2000000 per second and 500.0 ns each.
  const double evals = double(Rounds) * Count;

  std::printf("Positions: %d, evaluations: %.0f, checksum %lld\n", Count, evals, sum);
  std::printf("Evaluations per second: %.0f (%.1f ns each, cache-warm)\n", evals / seconds,
              seconds * 1e9 / evals);
  std::printf("Pawn cache: %d entries x %zu bytes = %zu bytes per thread\n", PawnCacheSize,
              sizeof(PawnCacheEntry), sizeof(eval_state->pawn_cache));
  std::printf("Material cache: %d entries x %zu bytes = %zu bytes per thread\n", MaterialCacheSize,
              sizeof(MaterialCacheEntry), sizeof(eval_state->material_cache));
  // This figure is an estimate: the size of the KPK evaluator stands in for that of each
  // registered one, and a flat 48 bytes is added per evaluator.
  std::printf("Endgame registry: %zu evaluators, about %zu bytes per thread\n",
              eval_state->endgames.size(),
              eval_state->endgames.size() * (sizeof(Endgame<KPK, Value>) + 48));
  // sizeof sees only what lies inside the object itself, so memory that a member holds on the heap
  // is not part of this number.
  std::printf("EvalState: %zu bytes per thread\n", sizeof(EvalState));
  return 0;
}

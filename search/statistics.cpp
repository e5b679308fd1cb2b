/*
 * Turns search results into updates of move-ordering tables. A quiet best move takes a killer
 * slot, gains the bonus in the quiet and pair histories and is stored as the reply to the previous
 * move, while the other quiets get the same bonus negated. Captures feed a table of their own, and
 * diversify separately adds a small random amount to a score.
 */
#include "search/statistics.h"

#include <atomic>
#include <cstdint>

#include "board/piece_values.h"
#include "search/thread.h"

void update_pair_histories(SearchStackEntry* ss, Piece pc, Square to, int bonus) {
  // Reads back to ss - 6, so six readable entries must lie below ss; update_previous_move passes
  // ss - 1 and needs seven.
  for (int i : {1, 2, 4, 6})
    if (is_ok_move((ss - i)->current_move))
      history_update((*(ss - i)->continuation_history)[pc][to], bonus, PairHistoryDivisor);
}

void update_quiet_histories(const Position& pos, SearchStackEntry* ss, Move move, int bonus) {
  Thread* thread = pos.owner_thread();
  history_update(thread->quiet_history[pos.side_to_move()][from_to(move)], bonus,
                 QuietHistoryDivisor);
  update_pair_histories(ss, pos.moved_piece(move), to_square(move), bonus);
}

void update_move_statistics(const Position& pos, SearchStackEntry* ss, Move move,
                            const Move* quiets, int count, int bonus) {
  // The guard keeps one move out of both slots: with killers A, B, a repeat of A changes nothing,
  // while B gives B, A.
  if (ss->killers[0] != move) {
    ss->killers[1] = ss->killers[0];
    ss->killers[0] = move;
  }
  update_quiet_histories(pos, ss, move, bonus);

  Move previous = (ss - 1)->current_move;
  if (is_ok_move(previous)) {
    Square prev_sq = to_square(previous);
    pos.owner_thread()->counter_moves[pos.piece_on(prev_sq)][prev_sq] = move;
  }

  // The list must leave out the best move, or this penalty would follow its bonus.
  for (int i = 0; i < count; ++i) update_quiet_histories(pos, ss, quiets[i], -bonus);
}

void update_capture_history(const Position& pos, Move move, int bonus) {
  Square to = to_square(move);
  history_update(
      pos.owner_thread()->capture_history[pos.moved_piece(move)][to][type_of(pos.piece_on(to))],
      bonus, CaptureHistoryDivisor);
}

void update_previous_move(const Position& pos, SearchStackEntry* ss, int bonus) {
  Square prev_sq = to_square((ss - 1)->current_move);
  update_pair_histories(ss - 1, pos.piece_on(prev_sq), prev_sq, bonus);
}

namespace {

// One process-wide stream shared by all threads without a lock; never seeded,
// so a single-threaded run draws the same numbers every time.
std::atomic<uint64_t> diversity_state{0};

uint32_t diversity_draw() {
  // fetch_add returns the old state, so the step is added again to get this call's own new state.
  uint64_t z = diversity_state.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed) +
               0x9E3779B97F4A7C15ULL;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 33);
}

}  // namespace

Value diversify(Value best_value, int diversity) {
  // Modulo diversity + 1 makes the top value reachable: 4 draws from 0 to 4.
  if (diversity && best_value + diversity * PawnValueEg / 100 >= 0)
    best_value += static_cast<int>(diversity_draw() % static_cast<uint32_t>(diversity + 1));
  return best_value;
}

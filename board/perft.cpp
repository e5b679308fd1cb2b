#include "board/perft.h"

#include "board/movegen.h"
#include "board/notation.h"

uint64_t perft_count(Position& pos, int depth) {
  if (depth <= 0) return 1;
  ScoredMove moves[MoveBufferCapacity];
  ScoredMove* end = generate(GenKind::Legal, pos, moves);
  if (depth == 1) return static_cast<uint64_t>(end - moves);

  uint64_t nodes = 0;
  PositionState st;
  for (ScoredMove* m = moves; m != end; ++m) {
    pos.make_move(m->move, st, pos.move_gives_check(m->move));
    nodes += perft_count(pos, depth - 1);
    pos.unmake_move(m->move);
  }
  return nodes;
}

namespace {

// The stoppable count: checks the flag at every node two or more plies above
// the leaves, often enough to end within milliseconds. True when stopped.
bool perft_count_until(Position& pos, int depth, const std::atomic<bool>& stop, uint64_t& nodes) {
  if (depth <= 2) {
    nodes += perft_count(pos, depth);
    return false;
  }
  if (stop.load(std::memory_order_relaxed)) return true;
  ScoredMove moves[MoveBufferCapacity];
  ScoredMove* end = generate(GenKind::Legal, pos, moves);
  PositionState st;
  for (ScoredMove* m = moves; m != end; ++m) {
    pos.make_move(m->move, st, pos.move_gives_check(m->move));
    bool stopped = perft_count_until(pos, depth - 1, stop, nodes);
    pos.unmake_move(m->move);
    if (stopped) return true;
  }
  return false;
}

}  // namespace

uint64_t perft(const Position& root, int depth,
               const std::function<void(const std::string&)>& print_line,
               const std::atomic<bool>* stop) {
  // Counting needs nothing of the thread that owns the position: a copy of
  // it without the thread spares every move the node count and the pawn and
  // material cache prefetches, which would only miss.
  Position pos = root;
  pos.detach_from_thread();
  uint64_t total = 0;
  PositionState st;
  for (const ScoredMove& m : MoveBuffer(pos)) {
    uint64_t count = 1;
    if (depth > 1) {
      pos.make_move(m.move, st, pos.move_gives_check(m.move));
      bool stopped = false;
      if (stop) {
        count = 0;
        stopped = perft_count_until(pos, depth - 1, *stop, count);
      } else {
        count = perft_count(pos, depth - 1);
      }
      pos.unmake_move(m.move);
      if (stopped) return 0;
    }
    total += count;
    print_line(move_to_text(m.move, pos.chess960()) + ": " + std::to_string(count));
  }
  print_line("\nNodes searched: " + std::to_string(total) + "\n");
  return total;
}

#include "board/movegen.h"
#include "board/perft.h"
#include "search/thread_pool.h"
#include "uci/console.h"
#include "uci/notation.h"

// Interim answer until the search is wired in: the first root move.
void MainThread::search() {
  if (Limits.perft) {
    perft(root_pos, Limits.perft, [](const std::string& line) { sync_println(line); });
    return;
  }
  Move best = root_moves.empty() ? NoMove : root_moves[0].pv[0];
  while (!Threads.stop_flag.load() && (ponder.load() || Limits.infinite)) {
  }
  Threads.stop_flag.store(true);
  sync_println("bestmove " + move_to_text(best, root_pos.chess960()));
}

void Thread::search() {}

#include "search/main_thread.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/perft.h"
#include "book/book.h"
#include "platform/console.h"
#include "search/iterative_deepening.h"
#include "search/search_report.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tt/transposition_table.h"

namespace {

// Every thread's vote for its move weighs at least this much, however low
// its score or depth.
constexpr int64_t VoteFloor = 200;

// A ponder move for a line that ends after its first move: the table's move
// in the position after it, if that move is legal there.
bool extend_with_table_move(Position& pos, RootMoveInfo& line) {
  if (line.pv[0] == NoMove) return false;
  PositionState st;
  pos.make_move(line.pv[0], st);
  bool found = false;
  const HashEntry* entry = TT.probe(pos.key(), found);
  if (found) {
    Move reply = entry->move();
    for (const ScoredMove& m : MoveBuffer(pos))
      if (m.move == reply) {
        line.pv.push_back(reply);
        break;
      }
  }
  pos.unmake_move(line.pv[0]);
  return line.pv.size() > 1;
}

// Plays the book move, if the enabled books have one among the root moves:
// it goes first in every thread's list and nobody searches.
bool play_book_move(MainThread& main) {
  if (Request.limits.infinite || Request.limits.mate) return false;
  Move book = NoMove;
  if (Request.settings.book1) book = book_move(1, main.root_pos);
  // Book 2 has the last word: its answer, even none, replaces book 1's.
  if (Request.settings.book2) book = book_move(2, main.root_pos);
  if (book == NoMove ||
      std::find(main.root_moves.begin(), main.root_moves.end(), book) == main.root_moves.end())
    return false;
  for (auto& thread : Threads.threads) {
    RootMoves& moves = thread->root_moves;
    auto entry = std::find(moves.begin(), moves.end(), book);
    if (entry != moves.end()) std::swap(moves[0], *entry);
  }
  return true;
}

Thread* vote_for_best_thread() {
  std::vector<VoteBallot> ballots;
  ballots.reserve(Threads.threads.size());
  for (auto& thread : Threads.threads) {
    const RootMoveInfo& first = thread->root_moves[0];
    ballots.push_back({first.pv[0], first.score, thread->completed_depth});
  }
  return Threads.threads[elect_thread(ballots.data(), ballots.size())].get();
}

}  // namespace

size_t elect_thread(const VoteBallot* ballots, size_t count) {
  Value min_score = ballots[0].score;
  for (size_t i = 1; i < count; ++i) min_score = std::min(min_score, ballots[i].score);

  // Moves found by several threads share one tally.
  auto votes_for = [&](Move move) {
    int64_t votes = 0;
    for (size_t i = 0; i < count; ++i)
      if (ballots[i].move == move) {
        int64_t margin = ballots[i].score - min_score + 1;
        votes += margin * margin * ballots[i].completed_depth + VoteFloor;
      }
    return votes;
  };

  size_t best = 0;
  int64_t best_votes = votes_for(ballots[0].move);
  for (size_t i = 0; i < count; ++i) {
    int64_t votes = votes_for(ballots[i].move);
    if (votes > best_votes) {
      best = i;
      best_votes = votes;
    }
  }
  return best;
}

void MainThread::search() {
  if (Request.limits.perft) {
    // Every ply of the count is a stack frame: the depth stays within the
    // search's own reach.
    int depth = std::clamp(Request.limits.perft, 1, SearchPlyLimit);
    perft(
        root_pos, depth, [](const std::string& line) { sync_println(line); }, &Threads.stop_flag);
    return;
  }

  // The limits, the time budgets, the switches and the settings came with
  // the request.
  TT.advance_generation(Request.limits.infinite != 0);

  if (root_moves.empty()) {
    root_moves.emplace_back(NoMove);
    sync_println("info depth 0 score " +
                 score_to_text(root_pos.checkers() ? -MateValue : DrawValue));
  } else if (!play_book_move(*this)) {
    for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->wake_for_search();
    Thread::search();
  }

  // An infinite or pondering search answers only when told to. The wait
  // naps a millisecond between looks, so a finished analysis left open for
  // hours does not keep a processor busy.
  while (!Threads.stop_flag.load() && (ponder.load() || Request.limits.infinite))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));

  stop_search();
  for (size_t i = 1; i < Threads.threads.size(); ++i) Threads.threads[i]->wait_until_idle();

  // The nodes of the search itself: looking up a ponder move below plays a
  // move, which counts one more.
  SearchResult result;
  result.nodes = total_nodes();

  Thread* best = this;
  if (Request.settings.multi_pv == 1 && !Request.limits.depth &&
      Request.settings.skill_level >= FullSkillLevel && root_moves[0].pv[0] != NoMove)
    best = vote_for_best_thread();
  previous_score = best->root_moves[0].score;

  // The reported line is the one of the move played.
  if (best != this) {
    std::string info =
        pv_info_line(best->root_pos, best->completed_depth, -InfiniteValue, InfiniteValue);
    if (!info.empty()) sync_println(info);
  }

  RootMoveInfo& line = best->root_moves[0];
  result.best_move = line.pv[0];
  if (line.pv.size() > 1 || extend_with_table_move(root_pos, line)) result.ponder_move = line.pv[1];
  // The front end answers (and, under "nodestime", settles its budget)
  // before this thread parks, so a wait for the search waits for that too.
  if (Request.on_result) Request.on_result(result);
}

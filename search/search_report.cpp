#include "search/search_report.h"

#include <algorithm>
#include <cstdlib>

#include "board/notation.h"
#include "search/search_request.h"
#include "search/search_types.h"
#include "search/thread_pool.h"
#include "search/time_manager.h"
#include "tt/transposition_table.h"

std::string pv_info_line(const Position& pos, Depth depth, Value alpha, Value beta) {
  const Thread& thread = *pos.owner_thread();
  const RootMoves& moves = thread.root_moves;
  int64_t e = elapsed() + 1;
  // "MultiPV" as the search read it: a "setoption" arriving while the search
  // reports must not be read on this thread as the command loop writes it.
  size_t multi_pv = static_cast<size_t>(std::max(0, Request.settings.multi_pv));
  size_t lines = std::min(multi_pv, moves.size());
  uint64_t nodes = total_nodes();
  uint64_t tb_hits = total_tb_hits() + (Request.tablebases.root_ranked ? moves.size() : 0);

  std::string text;
  for (size_t i = 0; i < lines; ++i) {
    const RootMoveInfo& m = moves[i];
    bool updated = i <= thread.pv_index && m.score != -InfiniteValue;
    if (depth == 1 && !updated) continue;

    Depth shown = updated ? depth : depth - 1;
    Value v = updated ? m.score : m.previous_score;
    // Scores up to a tablebase win are not mates; a ranked root shows the
    // tablebase verdict for them instead.
    bool tb_line = Request.tablebases.root_ranked && std::abs(v) <= TablebaseWinValue;
    if (tb_line) v = m.tb_score;

    if (!text.empty()) text += "\n";
    text += "info depth " + std::to_string(shown) + " seldepth " + std::to_string(m.sel_depth) +
            " multipv " + std::to_string(i + 1) + " score " + score_to_text(v);
    if (!tb_line && i == thread.pv_index)
      text += v >= beta ? " lowerbound" : v <= alpha ? " upperbound" : "";
    text += " nodes " + std::to_string(nodes) + " nps " + std::to_string(nodes * 1000 / e);
    if (e > 1000) text += " hashfull " + std::to_string(TT.fill_permille());
    text += " tbhits " + std::to_string(tb_hits) + " time " + std::to_string(e) + " pv";
    for (Move move : m.pv) {
      text += ' ';
      text += move_to_text(move, pos.chess960());
    }
  }
  return text;
}

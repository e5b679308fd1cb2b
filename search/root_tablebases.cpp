#include <algorithm>

#include "board/bitboard.h"
#include "search/search_types.h"
#include "syzygy/root_ranking.h"
#include "syzygy/tbprobe.h"

bool tb_root_ranked = false;
bool tb_fifty_move_rule = true;
int tb_min_depth = 0;
int tb_max_pieces = 0;

void rank_root_moves(Position& pos, RootMoves& moves) {
  tb_root_ranked = false;
  tb_fifty_move_rule = Settings.syzygy_fifty_move_rule;
  tb_min_depth = Settings.syzygy_probe_depth;
  tb_max_pieces = Settings.syzygy_probe_limit;

  // Probing beyond the tables there are would only waste time; with the
  // largest tables in reach every depth may probe.
  if (tb_max_pieces > tb_largest_table) {
    tb_max_pieces = tb_largest_table;
    tb_min_depth = 0;
  }

  bool dtz_ranked = false;
  if (tb_max_pieces >= popcount(pos.pieces()) && !pos.castling_rights()) {
    dtz_ranked = tb_rank_root_dtz(pos, moves, tb_fifty_move_rule);
    tb_root_ranked = dtz_ranked || tb_rank_root_wdl(pos, moves, tb_fifty_move_rule);
  }

  if (!tb_root_ranked) {
    for (RootMoveInfo& m : moves) m.tb_rank = 0;
    return;
  }
  std::sort(moves.begin(), moves.end(),
            [](const RootMoveInfo& a, const RootMoveInfo& b) { return a.tb_rank > b.tb_rank; });
  // DTZ ranks keep the search on the quickest sure path, so probing inside
  // the search has nothing to add; nor has it when the root cannot win.
  if (dtz_ranked || moves[0].tb_score <= 0) tb_max_pieces = 0;
}

#include "search/root_ranking.h"

#include <algorithm>
#include <cstdlib>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/piece_values.h"
#include "syzygy/tbprobe.h"

namespace {

constexpr int WinRank = 1000;
// By WDL value -2..2.
constexpr int WdlRanks[5] = {-1000, -899, 0, 899, 1000};
constexpr Value WdlScores[5] = {-TablebaseWinValue, -2, 0, 2, TablebaseWinValue};

// Plies to the next zeroing move for the side that played m, from the
// position after it: positive when that side wins, negative when it loses.
int dtz_after_move(Position& pos, ProbeState& state) {
  if (pos.halfmove_clock() != 0) {
    int v = tb_query_dtz(pos, &state);
    return v < 0 ? 1 - v : v > 0 ? -v - 1 : 0;
  }
  // The move zeroed the counter, so only the outcome of the new position
  // counts; the distance is the move itself, or beyond the rule's reach.
  state = ProbeSuccess;
  int w = tb_query_wdl(pos, &state);
  switch (w) {
    case -2: return 1;
    case -1: return 101;
    case 1: return -101;
    case 2: return -1;
    default: return 0;
  }
}

bool is_checkmate(const Position& pos) { return pos.checkers() && MoveBuffer(pos).size() == 0; }

}  // namespace

int tb_dtz_rank(int dtz, int c50, bool repetition) {
  if (dtz > 0) return dtz + c50 <= 99 && !repetition ? WinRank : WinRank - (dtz + c50);
  if (dtz < 0) {
    int distance = std::abs(dtz);
    return 2 * distance + c50 < 100 ? -WinRank : -WinRank + (distance + c50);
  }
  return 0;
}

// Ranks inside the bound are sure results; the others are reported as a
// small edge of at least three hundredths of a pawn, growing as the result
// gets closer to what the rule still allows.
Value tb_dtz_score(int rank, bool fifty_move_rule) {
  const int bound = fifty_move_rule ? 900 : 1;
  if (rank >= bound) return TablebaseWinValue;
  if (rank <= -bound) return -TablebaseWinValue;
  if (rank > 0) return std::max(3, rank - 800) * PawnValueEg / 200;
  if (rank < 0) return std::min(-3, rank + 800) * PawnValueEg / 200;
  return 0;
}

void tb_wdl_rank(int wdl, bool fifty_move_rule, int& rank, Value& score) {
  // Probes only return -2..2; the clamp keeps damaged data inside the tables.
  wdl = std::clamp(wdl, -2, 2);
  rank = WdlRanks[wdl + 2];
  if (!fifty_move_rule) wdl = wdl > 0 ? 2 : wdl < 0 ? -2 : 0;
  score = WdlScores[wdl + 2];
}

namespace {

// Makes each root move, probes the position after it and takes the move
// back; the move is ranked from the probe's answer unless the probe failed,
// which ends the ranking.
template <typename Probe, typename Rank>
bool rank_each_move(Position& pos, RootMoves& moves, Probe probe, Rank rank) {
  for (RootMoveInfo& rm : moves) {
    const Move m = rm.pv[0];
    PositionState st;
    ProbeState state = ProbeSuccess;
    pos.make_move(m, st);
    const int value = probe(pos, state);
    pos.unmake_move(m);
    if (state == ProbeFailed) return false;
    rank(rm, value);
  }
  return true;
}

}  // namespace

bool tb_rank_root_dtz(Position& pos, RootMoves& moves, bool rule) {
  const int c50 = pos.halfmove_clock();
  const bool repetition = pos.has_any_repetition();

  auto probe = [](Position& after, ProbeState& state) {
    int dtz = dtz_after_move(after, state);
    // A mated opponent reads as one ply to zeroing, so the mating move shows
    // as two; it ends the game at once.
    if (dtz == 2 && is_checkmate(after)) dtz = 1;
    return dtz;
  };
  auto rank = [&](RootMoveInfo& rm, int dtz) {
    rm.tb_rank = tb_dtz_rank(dtz, c50, repetition);
    rm.tb_score = tb_dtz_score(rm.tb_rank, rule);
  };
  return rank_each_move(pos, moves, probe, rank);
}

bool tb_rank_root_wdl(Position& pos, RootMoves& moves, bool rule) {
  auto probe = [](Position& after, ProbeState& state) { return tb_query_wdl(after, &state); };
  auto rank = [&](RootMoveInfo& rm, int w) { tb_wdl_rank(-w, rule, rm.tb_rank, rm.tb_score); };
  return rank_each_move(pos, moves, probe, rank);
}

TablebaseLimits rank_root_moves(Position& pos, RootMoves& moves, const SearchSettings& settings) {
  TablebaseLimits tb;
  tb.fifty_move_rule = settings.syzygy_fifty_move_rule;
  tb.min_depth = settings.syzygy_probe_depth;
  tb.max_pieces = settings.syzygy_probe_limit;

  // Probing beyond the tables there are would only waste time; with the
  // largest tables in reach every depth may probe.
  if (tb.max_pieces > tb_largest_table) {
    tb.max_pieces = tb_largest_table;
    tb.min_depth = 0;
  }

  bool dtz_ranked = false;
  if (tb.max_pieces >= popcount(pos.pieces()) && !pos.castling_rights()) {
    dtz_ranked = tb_rank_root_dtz(pos, moves, tb.fifty_move_rule);
    tb.root_ranked = dtz_ranked || tb_rank_root_wdl(pos, moves, tb.fifty_move_rule);
  }

  if (!tb.root_ranked) {
    for (RootMoveInfo& m : moves) m.tb_rank = 0;
    return tb;
  }
  std::sort(moves.begin(), moves.end(),
            [](const RootMoveInfo& a, const RootMoveInfo& b) { return a.tb_rank > b.tb_rank; });
  // DTZ ranks keep the search on the quickest sure path, so probing inside
  // the search has nothing to add; nor has it when the root cannot win.
  if (dtz_ranked || moves[0].tb_score <= 0) tb.max_pieces = 0;
  return tb;
}

#include "syzygy/tbprobe.h"

#include "board/movegen.h"
#include "syzygy/tb_decoder.h"
#include "syzygy/tb_registry.h"

namespace {

// Looks the position up and reads its value from the WDL or DTZ table. Two
// bare kings are a draw without any table.
int probe_table(Position& pos, TBKind kind, int wdl, ProbeState* state) {
  if (pos.total_count() == 2) return 0;
  const TBRegistrySlot* slot = tb_lookup(pos.material_key());
  TablebaseTable* table = slot ? (kind == TBKind::Wdl ? slot->wdl : slot->dtz) : nullptr;
  if (!table || !tb_table_ready(*table)) {
    *state = ProbeFailed;
    return 0;
  }
  int v = probe_table_value(*table, pos, wdl, state);
  if (*state == ProbeFailed) tb_report_broken(*table);
  return v;
}

bool is_zeroing(const Position& pos, Move m, bool pawn_moves_zero) {
  return pos.is_capture(m) || (pawn_moves_zero && type_of(pos.moved_piece(m)) == Pawn);
}

// WDL value of the position, resolving the captures (and, for DTZ, the pawn
// moves) by search: the tables are not valid for positions whose best move
// zeroes the counter, nor for en-passant rights.
int wdl_search(Position& pos, bool pawn_moves_zero, ProbeState* state) {
  MoveBuffer moves(pos);
  int best = -2, searched = 0;
  PositionState ns;
  for (const ScoredMove& sm : moves) {
    if (!is_zeroing(pos, sm.move, pawn_moves_zero)) continue;
    ++searched;
    pos.make_move(sm.move, ns);
    int v = -wdl_search(pos, false, state);
    pos.unmake_move(sm.move);
    if (*state == ProbeFailed) return 0;
    if (v > best) {
      if (v >= 2) {
        *state = ProbeZeroingBestMove;
        return v;
      }
      best = v;
    }
  }

  if (searched > 0 && searched == moves.size()) {
    *state = ProbeZeroingBestMove;
    return best;
  }
  int v = probe_table(pos, TBKind::Wdl, 0, state);
  if (*state == ProbeFailed) return 0;
  if (v > best) {
    *state = ProbeSuccess;
    return v;
  }
  *state = best > 0 ? ProbeZeroingBestMove : ProbeSuccess;
  return best;
}

// Distance of the move that zeroes the counter, seen from before it.
int dtz_before_zeroing(int wdl) {
  switch (wdl) {
    case 2: return 1;
    case 1: return 101;
    case -1: return -101;
    case -2: return -1;
    default: return 0;
  }
}

int sign_of(int v) { return (v > 0) - (v < 0); }

bool is_checkmate(const Position& pos) { return pos.checkers() && MoveBuffer(pos).size() == 0; }

// The DTZ table holds the other side to move: one ply of search finds the
// move that keeps the result with the shortest distance.
int dtz_by_one_ply(Position& pos, int wdl, ProbeState* state) {
  int min_dtz = 0xFFFF;
  PositionState ns;
  for (const ScoredMove& sm : MoveBuffer(pos)) {
    bool zeroing = is_zeroing(pos, sm.move, true);
    pos.make_move(sm.move, ns);
    int r =
        zeroing ? -dtz_before_zeroing(wdl_search(pos, false, state)) : -tb_query_dtz(pos, state);
    if (r == 1 && is_checkmate(pos)) {
      min_dtz = 1;
    } else {
      if (!zeroing) r += sign_of(r);
      if (r < min_dtz && sign_of(r) == sign_of(wdl)) min_dtz = r;
    }
    pos.unmake_move(sm.move);
    if (*state == ProbeFailed) return 0;
  }
  return min_dtz == 0xFFFF ? -1 : min_dtz;
}

}  // namespace

int tb_query_wdl(Position& pos, ProbeState* state) {
  *state = ProbeSuccess;
  return wdl_search(pos, false, state);
}

int tb_query_dtz(Position& pos, ProbeState* state) {
  *state = ProbeSuccess;
  int wdl = wdl_search(pos, true, state);
  if (*state == ProbeFailed || wdl == 0) return 0;
  if (*state == ProbeZeroingBestMove) return dtz_before_zeroing(wdl);

  int dtz = probe_table(pos, TBKind::Dtz, wdl, state);
  if (*state == ProbeFailed) return 0;
  if (*state != ProbeOpponentSide) return (dtz + (wdl == 1 || wdl == -1 ? 100 : 0)) * sign_of(wdl);
  return dtz_by_one_ply(pos, wdl, state);
}

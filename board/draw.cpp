#include <algorithm>

#include "board/movegen.h"
#include "board/position.h"

namespace {

// Two plies back along the chain; null once the chain ends (the counters of a
// root state never reach past it, but the chain is walked defensively).
inline const PositionState* back2(const PositionState* s) {
  return s && s->previous ? s->previous->previous : nullptr;
}

// Out of line, so that the common test does not set up a move list's stack
// frame on every call.
[[gnu::noinline]] bool has_legal_move(const Position& pos) { return MoveBuffer(pos).size() > 0; }

}  // namespace

bool Position::is_draw_by_rule(int ply) const {
  // A checkmate on the hundredth ply is not a fifty-move draw.
  if (cur_state->halfmove_clock >= 100 && (!checkers() || has_legal_move(*this)))
    return true;

  int end = std::min(cur_state->halfmove_clock, cur_state->plies_since_null);
  if (end < 4) return false;

  // One earlier occurrence inside the search tree suffices; at or before the
  // root two are needed.
  const PositionState* s = back2(cur_state);
  int count = 0;
  for (int i = 4; i <= end; i += 2) {
    s = back2(s);
    if (!s) break;
    if (s->key == cur_state->key && ++count + (ply > i) == 2) return true;
  }
  return false;
}

bool Position::has_any_repetition() const {
  for (const PositionState* s = cur_state; s; s = s->previous) {
    int end = std::min(s->halfmove_clock, s->plies_since_null);
    if (end < 4) return false;
    const PositionState* earlier = back2(s);
    for (int i = 4; i <= end; i += 2) {
      earlier = back2(earlier);
      if (!earlier) break;
      if (earlier->key == s->key) return true;
    }
  }
  return false;
}

// Can the side to move reach an earlier position with one reversible move?
// The cuckoo table maps the key difference of such a move to the move.
bool Position::has_upcoming_repetition(int ply) const {
  int end = std::min(cur_state->halfmove_clock, cur_state->plies_since_null);
  if (end < 3) return false;

  Key original = cur_state->key;
  const PositionState* s = cur_state->previous;
  for (int i = 3; i <= end; i += 2) {
    s = back2(s);
    if (!s) break;
    Key diff = original ^ s->key;
    int j = cuckoo_h1(diff);
    if (CuckooKeys[j] != diff) {
      j = cuckoo_h2(diff);
      if (CuckooKeys[j] != diff) continue;
    }
    Move move = CuckooMoves[j];
    if (BetweenMask[from_square(move)][to_square(move)] & pieces()) continue;
    if (ply > i) return true;

    // At or before the root the position must have occurred once more.
    const PositionState* earlier = s;
    for (int k = i + 2; k <= end; k += 2) {
      earlier = back2(earlier);
      if (!earlier) break;
      if (earlier->key == s->key) return true;
    }
  }
  return false;
}

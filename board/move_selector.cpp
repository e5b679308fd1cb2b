#include "board/move_selector.h"

#include <cstdint>
#include <cstring>

#include "board/piece_values.h"

namespace {

// Quiet evasions rank below every capturing evasion, whatever the histories.
constexpr int QuietEvasionOffset = 1 << 28;

// Keys side by side, as many as one integer register of the processor level
// holds (the compiler splits wider vectors into single lanes).
#if defined(__AVX2__)
constexpr int KeyLaneCount = 8;
#else
constexpr int KeyLaneCount = 4;
#endif
using KeyLanes = int32_t __attribute__((vector_size(4 * KeyLaneCount)));

// Writes front[0, n) to begin[0, n) highest value first, equal values in
// their order in front. Every move gets a key unique to it (its value, then
// its place), counts the keys above its own and goes straight to that slot:
// branch-free work where an insertion sort mispredicts once per move.
// Values must fit 19 bits, which the sum of five history entries does.
void sort_by_rank(const ScoredMove* front, int n, ScoredMove* begin) {
  alignas(32) int32_t key[MoveBufferCapacity + KeyLaneCount];
  for (int i = 0; i < n; ++i) key[i] = front[i].value * 256 + (255 - i);
  for (int i = n; i < n + KeyLaneCount; ++i) key[i] = INT32_MIN;
  for (int first = 0; first < n; first += KeyLaneCount) {
    KeyLanes own, above = {};
    std::memcpy(&own, key + first, sizeof own);
    for (int j = 0; j < n; ++j) above -= key[j] > own;
    for (int l = 0; l < KeyLaneCount && first + l < n; ++l) begin[above[l]] = front[first + l];
  }
}

// Orders the moves at or above the limit to the front, highest first (equal
// values keep generation order). The tail holds the others, in generation
// order except where a promoted move swapped the tail's first one into its
// slot. The first element always stays in the front part.
void sort_above_limit(ScoredMove* begin, ScoredMove* end, int limit) {
  if (end - begin < 2) return;
  // The front moves wait in their own buffer until they are ranked, so
  // begin[n] is always the tail's first move, the one a promoted move swaps.
  ScoredMove front[MoveBufferCapacity];
  front[0] = begin[0];
  int n = 1;
  for (ScoredMove* p = begin + 1; p < end; ++p)
    if (p->value >= limit) {
      front[n] = *p;
      *p = begin[n++];
    }
  sort_by_rank(front, n, begin);
}

}  // namespace

MoveSelector::MoveSelector(const Position& p, Move ttm, Depth d, const QuietHistory* quiet,
                           const CaptureHistory* capture, const PieceSquareHistory* const* cont,
                           Move counter_move, const Move* killers)
    : pos(p),
      quiet_history(quiet),
      capture_history(capture),
      continuation(cont),
      tt_move(ttm),
      refutations{{killers[0], 0}, {killers[1], 0}, {counter_move, 0}},
      depth(d) {
  stage_ = pos.checkers() ? EvasionHashMove : MainHashMove;
  if (!tt_move || !pos.is_pseudo_legal(tt_move)) {
    tt_move = NoMove;
    ++stage_;
  }
}

MoveSelector::MoveSelector(const Position& p, Move ttm, Depth d, const QuietHistory* quiet,
                           const CaptureHistory* capture, const PieceSquareHistory* const* cont,
                           Square recapture)
    : pos(p),
      quiet_history(quiet),
      capture_history(capture),
      continuation(cont),
      tt_move(ttm),
      refutations{},
      recapture_square(recapture),
      depth(d) {
  stage_ = pos.checkers() ? EvasionHashMove : QuiescenceHashMove;
  if (!tt_move || !pos.is_pseudo_legal(tt_move) ||
      (depth <= -5 && to_square(tt_move) != recapture_square)) {
    tt_move = NoMove;
    ++stage_;
  }
}

MoveSelector::MoveSelector(const Position& p, Move ttm, Value th, const CaptureHistory* capture)
    : pos(p),
      quiet_history(nullptr),
      capture_history(capture),
      continuation(nullptr),
      tt_move(ttm),
      refutations{},
      stage_(ProbCutHashMove),
      threshold(th) {
  if (!tt_move || !pos.is_capture(tt_move) || !pos.is_pseudo_legal(tt_move) ||
      !pos.see_at_least(tt_move, threshold)) {
    tt_move = NoMove;
    ++stage_;
  }
}

// Generates the captures, scored most valuable victim first and nudged by
// how such captures fared before.
void MoveSelector::generate_captures() {
  cursor = bad_capture_end = begin();
  end = generate(GenKind::Captures, pos, cursor);
  ++stage_;
  for (ScoredMove* m = cursor; m != end; ++m) {
    Square to = to_square(m->move);
    Piece victim = pos.piece_on(to);
    m->value = PieceValueTable[MiddleGame][victim] +
               (*capture_history)[pos.moved_piece(m->move)][to][type_of(victim)] / 8;
  }
}

void MoveSelector::score_quiets() {
  const QuietHistory& history = *quiet_history;
  Color us = pos.side_to_move();
  for (ScoredMove* m = cursor; m != end; ++m) {
    Piece pc = pos.moved_piece(m->move);
    Square to = to_square(m->move);
    m->value = history[us][from_to(m->move)] + (*continuation[0])[pc][to] +
               (*continuation[1])[pc][to] + (*continuation[3])[pc][to] +
               (*continuation[5])[pc][to] / 2;
  }
}

// Captures by most valuable victim and least valuable attacker, then the
// quiet evasions by history.
void MoveSelector::score_evasions() {
  Color us = pos.side_to_move();
  for (ScoredMove* m = cursor; m != end; ++m) {
    Piece pc = pos.moved_piece(m->move);
    Square to = to_square(m->move);
    if (pos.is_capture(m->move))
      m->value = PieceValueTable[MiddleGame][pos.piece_on(to)] - type_of(pc);
    else
      m->value =
          (*quiet_history)[us][from_to(m->move)] + (*continuation[0])[pc][to] - QuietEvasionOffset;
  }
}

// Takes the best (or the next) move of [cursor, end) that passes the filter,
// never the tt move, which was handed out first.
template <bool Best, typename Filter>
Move MoveSelector::take(Filter filter) {
  while (cursor < end) {
    if constexpr (Best) {
      ScoredMove* best = cursor;
      for (ScoredMove* p = cursor + 1; p < end; ++p)
        if (p->value > best->value) best = p;
      ScoredMove tmp = *cursor;
      *cursor = *best;
      *best = tmp;
    }
    ScoredMove* m = cursor++;
    if (m->move != tt_move && filter(m)) return m->move;
  }
  return NoMove;
}

Move MoveSelector::next_candidate(bool skip_quiets) {
  Move m;
  switch (stage_) {
    case MainHashMove:
    case EvasionHashMove:
    case ProbCutHashMove:
    case QuiescenceHashMove: ++stage_; return tt_move;

    // Each sequence generates its captures in place and goes straight on.
    case MainGenCaptures: generate_captures(); [[fallthrough]];

    case MainGoodCaptures:
      // Losing captures are parked in the consumed front of the buffer.
      m = take<true>([&](ScoredMove* c) {
        if (pos.see_at_least(c->move, -55 * c->value / 1024)) return true;
        *bad_capture_end++ = *c;
        return false;
      });
      if (m) return m;
      cursor = refutations;
      end = refutations + 3;
      // A counter move equal to a killer is tried only once.
      if (refutations[2].move == refutations[0].move || refutations[2].move == refutations[1].move)
        --end;
      ++stage_;
      [[fallthrough]];

    case MainRefutations:
      m = take<false>([&](ScoredMove* c) {
        return c->move != NoMove && !pos.is_capture(c->move) && pos.is_pseudo_legal(c->move);
      });
      if (m) return m;
      ++stage_;
      [[fallthrough]];

    case MainGenQuiets:
      cursor = bad_capture_end;
      end = generate(GenKind::Quiets, pos, cursor);
      score_quiets();
      sort_above_limit(cursor, end, -4000 * depth);
      ++stage_;
      [[fallthrough]];

    case MainQuiets:
      if (!skip_quiets) {
        m = take<false>([&](ScoredMove* c) {
          return c->move != refutations[0].move && c->move != refutations[1].move &&
                 c->move != refutations[2].move;
        });
        if (m) return m;
      }
      cursor = begin();
      end = bad_capture_end;
      ++stage_;
      [[fallthrough]];

    case MainBadCaptures: return take<false>([](ScoredMove*) { return true; });

    case EvasionGen:
      cursor = begin();
      end = generate(GenKind::Evasions, pos, cursor);
      score_evasions();
      ++stage_;
      [[fallthrough]];

    case EvasionMoves: return take<true>([](ScoredMove*) { return true; });

    case ProbCutGen: generate_captures(); [[fallthrough]];

    case ProbCutCaptures:
      return take<true>([&](ScoredMove* c) { return pos.see_at_least(c->move, threshold); });

    case QuiescenceGenCaptures: generate_captures(); [[fallthrough]];

    case QuiescenceCaptures:
      m = take<true>(
          [&](ScoredMove* c) { return depth > -5 || to_square(c->move) == recapture_square; });
      if (m) return m;
      // Only the first quiescence ply goes on to the quiet checks.
      if (depth != 0) return NoMove;
      ++stage_;
      [[fallthrough]];

    case QuiescenceGenChecks:
      cursor = begin();
      end = generate(GenKind::QuietChecks, pos, cursor);
      ++stage_;
      [[fallthrough]];

    case QuiescenceChecks: return take<false>([](ScoredMove*) { return true; });
  }
  return NoMove;
}

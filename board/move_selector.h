// Staged move ordering: the search asks for one move at a time and the
// selector generates lazily, so a cutoff on an early move saves the rest of
// the work. One sequence each for the main search, positions in check,
// ProbCut and the quiescence search.
#pragma once

#include <cstdint>

#include "board/history.h"
#include "board/movegen.h"
#include "board/position.h"

enum SelectorStage : int {
  MainHashMove,
  MainGenCaptures,
  MainGoodCaptures,
  MainRefutations,
  MainGenQuiets,
  MainQuiets,
  MainBadCaptures,
  EvasionHashMove,
  EvasionGen,
  EvasionMoves,
  ProbCutHashMove,
  ProbCutGen,
  ProbCutCaptures,
  QuiescenceHashMove,
  QuiescenceGenCaptures,
  QuiescenceCaptures,
  QuiescenceGenChecks,
  QuiescenceChecks,
};

class MoveSelector {
 public:
  // The continuation array holds the slices of the positions 1 to 6 plies
  // back; entries 0, 1, 3 and 5 are read, 2 and 4 may be null.

  // Main search.
  MoveSelector(const Position& pos, Move tt_move, Depth depth, const QuietHistory* quiet,
               const CaptureHistory* capture, const PieceSquareHistory* const* continuation,
               Move counter_move, const Move* killers);
  // Quiescence: below depth -5 only recaptures on the square given.
  MoveSelector(const Position& pos, Move tt_move, Depth depth, const QuietHistory* quiet,
               const CaptureHistory* capture, const PieceSquareHistory* const* continuation,
               Square recapture_square);
  // ProbCut: captures whose exchange gains at least the threshold.
  MoveSelector(const Position& pos, Move tt_move, Value threshold, const CaptureHistory* capture);

  MoveSelector(const MoveSelector&) = delete;
  MoveSelector& operator=(const MoveSelector&) = delete;

  // The next move of the sequence, NoMove when it is exhausted. skip_quiets
  // abandons the remaining quiet moves once it is passed as true.
  Move next_candidate(bool skip_quiets = false);

  int stage() const { return stage_; }

 private:
  template <bool Best, typename Filter>
  Move take(Filter filter);
  void generate_captures();
  void score_quiets();
  void score_evasions();
  ScoredMove* begin() { return moves; }

  const Position& pos;
  const QuietHistory* quiet_history;
  const CaptureHistory* capture_history;
  const PieceSquareHistory* const* continuation;
  Move tt_move;
  ScoredMove refutations[3];
  ScoredMove *cursor, *end, *bad_capture_end;
  int stage_;
  Square recapture_square = NoSquare;
  Value threshold = 0;
  Depth depth = 0;
  ScoredMove moves[MoveBufferCapacity];
};

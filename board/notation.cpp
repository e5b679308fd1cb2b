#include "board/notation.h"

#include "board/movegen.h"
#include "board/piece_values.h"

std::string square_to_text(Square s) {
  return {static_cast<char>('a' + file_of(s)), static_cast<char>('1' + rank_of(s))};
}

// Castling is stored as king takes own rook; standard notation names the
// king's destination instead.
std::string move_to_text(Move m, bool chess960) {
  if (m == NoMove) return "(none)";
  if (m == NullMove) return "0000";
  Square from = from_square(m), to = to_square(m);
  if (move_kind(m) == CastlingMove && !chess960) to = make_square(to > from ? 6 : 2, rank_of(from));
  std::string text = square_to_text(from) + square_to_text(to);
  // Two bits of the move pick the letter: 0 gives n, 3 gives q.
  if (move_kind(m) == PromotionMove) text += "nbrq"[(m >> 12) & 3];
  return text;
}

Move move_from_text(const Position& pos, std::string text) {
  // Only the promotion letter is lowered: e7e8Q can match, E2E4 cannot.
  if (text.size() == 5 && text[4] >= 'A' && text[4] <= 'Z')
    text[4] = static_cast<char>(text[4] - 'A' + 'a');
  for (const ScoredMove& m : MoveBuffer(pos))
    if (move_to_text(m.move, pos.chess960()) == text) return m.move;
  return NoMove;
}

std::string score_to_text(Value v) {
  // Beyond the best tablebase win only mates are left, shown in moves.
  if (v >= -TablebaseWinValue && v <= TablebaseWinValue)
    return "cp " + std::to_string(v * 100 / PawnValueEg);
  return "mate " + std::to_string(v > 0 ? (MateValue - v + 1) / 2 : (-MateValue - v) / 2);
}

/*
 * Keeps the record of one game and translates its moves to and from standard algebraic notation. A
 * game must be started from a FEN before moves are played or judged. Playing a move writes both
 * its texts from the position before it, then advances the position and stores the new key, so
 * there is one key more than moves. Judging reads the position and those keys and changes nothing.
 */
#include "tools/game_record.h"

#include "board/movegen.h"
#include "board/notation.h"
#include "eval/eval_bits.h"

namespace {

// The piece letter, the disambiguation, the capture mark, the destination and
// the promotion; no check suffix.
std::string san_body(const Position& pos, Move m) {
  if (move_kind(m) == CastlingMove) return to_square(m) > from_square(m) ? "O-O" : "O-O-O";
  Square from = from_square(m), to = to_square(m);
  PieceType moved = type_of(pos.moved_piece(m));
  std::string text;

  if (moved == Pawn) {
    // A capturing pawn names its origin file, as in "exd5". That settles which pawn is meant, so
    // pawns skip the search for rivals below.
    if (pos.is_capture(m)) text = std::string(1, char('a' + file_of(from))) + "x";
    text += square_to_text(to);
    if (move_kind(m) == PromotionMove) text += std::string("=") + PieceChars[promotion_type(m)];
    return text;
  }

  text = std::string(1, PieceChars[moved]);
  // Other pieces of the same kind that can reach the same square decide how
  // much of the origin must be named.
  bool ambiguous = false, same_file = false, same_rank = false;
  for (const ScoredMove& other : MoveBuffer(pos)) {
    Move o = other.move;
    if (o == m || to_square(o) != to || move_kind(o) == CastlingMove) continue;
    if (type_of(pos.moved_piece(o)) != moved) continue;
    ambiguous = true;
    // The flags gather over all rivals, so one may share the file and another the rank; then only
    // the full origin square is sure to be unique.
    same_file |= file_of(from_square(o)) == file_of(from);
    same_rank |= rank_of(from_square(o)) == rank_of(from);
  }
  if (ambiguous) {
    // Knights on b1 and f3 that both reach d2 share no file, giving "Nbd2"; rooks on a1 and a5
    // that both reach a3 share one, giving "R1a3".
    if (!same_file)
      text += char('a' + file_of(from));
    else if (!same_rank)
      text += char('1' + rank_of(from));
    else
      text += square_to_text(from);
  }
  if (pos.is_capture(m)) text += "x";
  return text + square_to_text(to);
}

}  // namespace

std::string move_to_san(const Position& pos, Move m) {
  std::string text = san_body(pos, m);
  // The suffix depends on the position after the move, so the move is made on a copy.
  Position after = pos;
  PositionState state;
  after.make_move(m, state);
  if (after.checkers()) text += MoveBuffer(after).size() ? "+" : "#";
  return text;
}

// Returns NoMove when the text fits more than one legal move. Text that does not parse or fit as
// algebraic goes to move_from_text.
Move move_from_san(const Position& pos, std::string text) {
  while (!text.empty() && std::string("+#!?").find(text.back()) != std::string::npos)
    text.pop_back();
  for (char& c : text)
    if (c == '0') c = 'O';
  MoveBuffer legal(pos);
  if (text == "O-O" || text == "O-O-O") {
    for (const ScoredMove& sm : legal)
      if (move_kind(sm.move) == CastlingMove &&
          (to_square(sm.move) > from_square(sm.move)) == (text == "O-O"))
        return sm.move;
    return NoMove;
  }

  // Piece letter, origin hints, capture mark, destination, promotion.
  PieceType moved = Pawn, promotion = NoPieceType;
  size_t first = 0;
  if (!text.empty() && std::string("NBRQK").find(text[0]) != std::string::npos)
    moved = static_cast<PieceType>(std::string(PieceChars).find(text[0]));
  if (moved != Pawn) first = 1;
  size_t last = text.size();
  // "e8=Q" loses two characters and "e8Q" one, leaving "e8" either way.
  if (moved == Pawn && last >= 2 && std::string("NBRQ").find(text[last - 1]) != std::string::npos) {
    promotion = static_cast<PieceType>(std::string(PieceChars).find(text[last - 1]));
    last -= text[last - 2] == '=' ? 2 : 1;
  }
  if (last < first + 2) return move_from_text(pos, text);
  int to_file = text[last - 2] - 'a', to_rank = text[last - 1] - '1';
  int from_file = -1, from_rank = -1;
  // In "Nbd2" only the "b" lies between piece and destination, so from_file becomes 1. "e2e4" also
  // passes here, as a pawn move with both hints set.
  for (size_t i = first; i + 2 < last; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'h')
      from_file = c - 'a';
    else if (c >= '1' && c <= '8')
      from_rank = c - '1';
    else if (c != 'x' && c != '-')
      return move_from_text(pos, text);
  }
  if (to_file < 0 || to_file > 7 || to_rank < 0 || to_rank > 7) return move_from_text(pos, text);

  Move found = NoMove;
  for (const ScoredMove& sm : legal) {
    Move m = sm.move;
    Square from = from_square(m);
    if (move_kind(m) == CastlingMove || type_of(pos.moved_piece(m)) != moved ||
        to_square(m) != make_square(to_file, to_rank) ||
        (from_file >= 0 && file_of(from) != from_file) ||
        (from_rank >= 0 && rank_of(from) != from_rank) ||
        (move_kind(m) == PromotionMove ? promotion_type(m) : NoPieceType) != promotion)
      continue;
    if (found != NoMove) return NoMove;
    found = m;
  }
  return found != NoMove ? found : move_from_text(pos, text);
}

bool insufficient_material(const Position& pos) {
  if (pos.pieces(Pawn) | pos.pieces(Rook) | pos.pieces(Queen)) return false;
  Bitboard minors = pos.pieces(Knight) | pos.pieces(Bishop);
  if (popcount(minors) <= 1) return true;
  // Reached with two or more minor pieces: any knight among them keeps the game going, while
  // bishops alone draw only if all stand on one square colour.
  if (pos.pieces(Knight)) return false;
  Bitboard bishops = pos.pieces(Bishop);
  return (bishops & DarkSquares) == 0 || (bishops & ~DarkSquares) == 0;
}

bool has_bare_king(const Position& pos, Color c) { return pos.count_of(c) == 1; }

bool GameRecord::start(const std::string& fen, bool chess960) {
  states.assign(1, PositionState{});
  keys.clear();
  uci_moves.clear();
  san_moves.clear();
  // A refused FEN leaves the keys empty, and judge must not be called then, since it subtracts one
  // from their count.
  if (!pos.set_from_fen(fen, chess960, &states.front(), nullptr)) return false;
  start_fen = pos.fen();
  keys.push_back(pos.key());
  return true;
}

void GameRecord::play(Move m) {
  uci_moves.push_back(move_to_text(m, pos.chess960()));
  san_moves.push_back(move_to_san(pos, m));
  states.emplace_back();
  pos.make_move(m, states.back());
  keys.push_back(pos.key());
}

Verdict GameRecord::judge() const {
  const char* mover = pos.side_to_move() == White ? "White" : "Black";
  const char* other = pos.side_to_move() == White ? "Black" : "White";
  if (MoveBuffer(pos).size() == 0) {
    if (pos.checkers())
      return {pos.side_to_move() == White ? Outcome::BlackWins : Outcome::WhiteWins, "checkmate",
              std::string(other) + " mates", "normal"};
    return {Outcome::Draw, "stalemate", std::string("Draw by stalemate (") + mover + " to move)",
            "normal"};
  }
  if (insufficient_material(pos))
    return {Outcome::Draw, "insufficient material", "Draw by insufficient material", "normal"};
  // Tested after checkmate, so a mating move that brings the clock to 100 still wins.
  if (pos.halfmove_clock() >= 100)
    return {Outcome::Draw, "fifty-move rule", "Draw by the fifty-move rule", "normal"};

  // Only positions since the last capture or pawn move can repeat.
  size_t reversible = std::min<size_t>(static_cast<size_t>(pos.halfmove_clock()), keys.size() - 1);
  // The current position counts itself. With a clock of 8 and nine keys the scan covers indexes 0
  // to 8; knights shuffled out and back twice match at 0, 4 and 8, which makes three. The clamp
  // above matters when the starting FEN has a running clock.
  int seen = 0;
  for (size_t i = keys.size() - 1 - reversible; i < keys.size(); ++i) seen += keys[i] == pos.key();
  if (seen >= 3)
    return {Outcome::Draw, "threefold repetition", "Draw by threefold repetition", "normal"};
  return {};
}

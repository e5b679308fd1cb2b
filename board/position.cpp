#include "board/position.h"

#include <algorithm>
#include <sstream>

#include "board/notation.h"
#include "board/piece_values.h"

namespace {

// Counters beyond this are clamped so that later arithmetic cannot overflow.
constexpr int CounterLimit = 1000000000;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
char swap_case(char c) {
  if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  return c;
}

Piece piece_of_char(char c) {
  for (Piece pc = WhitePawn; pc <= BlackKing; ++pc)
    if (PieceChars[pc] == c && c != ' ') return pc;
  return NoPiece;
}

// Reads an optionally signed decimal number at text[i], clamped to the limit;
// false when there is none.
bool read_counter(const std::string& text, size_t& i, int& out) {
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  // The cap is applied at each digit, so v * 10 cannot overflow however long the number is:
  // 99999999999 ends as 1000000000. A negative number is consumed but read as 0.
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    v = std::min<long long>(v * 10 + (text[i] - '0'), CounterLimit);
  out = negative ? 0 : static_cast<int>(v);
  return true;
}

// Every square from the lower to the higher of two squares on one rank.
Bitboard rank_span(Square a, Square b) {
  Bitboard span = 0;
  for (Square s = std::min(a, b); s <= std::max(a, b); ++s) span |= SquareMask[s];
  return span;
}

}  // namespace

bool Position::set_from_fen(const std::string& fen, bool chess960, PositionState* state,
                            ThreadHooks* hooks) {
  return load_fen(fen, chess960, state, hooks) == nullptr;
}

std::string fen_error(const std::string& fen, bool chess960) {
  Position pos;
  PositionState state;
  const char* reason = pos.load_fen(fen, chess960, &state, nullptr);
  return reason ? reason : "";
}

// Pieces beyond the original set must come from promoted pawns, so pawns
// plus promoted pieces never exceed 8. Both only grow as pieces are placed,
// so the test is made before each one: besides refusing impossible material,
// this bounds the pseudo-legal moves of any accepted position (a move buffer
// of MoveBufferCapacity always suffices) and keeps the running piece-square
// score within its 16-bit halves while the text is read.
int Position::pawns_and_promoted_after(Color c, PieceType added) const {
  // Counts what the colour would have of a type beyond the original number, never below 0. With
  // seven pawns and two queens the sum is 8; a third queen makes it 9 and is refused.
  auto beyond = [&](PieceType t, int original) {
    return std::max(count(c, t) + (t == added) - original, 0);
  };
  return count(c, Pawn) + (added == Pawn) + beyond(Queen, 1) + beyond(Rook, 2) + beyond(Bishop, 2) +
         beyond(Knight, 2);
}

const char* Position::load_fen(const std::string& text, bool chess960, PositionState* state,
                               ThreadHooks* hooks) {
  *this = Position();
  *state = PositionState();
  for (auto& list : piece_squares)
    for (Square& s : list) s = NoSquare;
  for (Square& s : castling_rook_origin_) s = NoSquare;
  cur_state = state;
  chess960_ = chess960;
  attach_hooks(hooks);

  // Board: every placement is bounds-checked before it happens, so that even
  // text that is refused never writes outside the board or the piece lists.
  size_t i = 0;
  Square sq = SqA8;
  int ranks = 1, squares_in_rank = 0;
  for (; i < text.size() && !is_blank(text[i]); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      sq += c - '0';
      squares_in_rank += c - '0';
      if (squares_in_rank > 8) return "more than 8 squares in a rank";
    } else if (c == '/') {
      if (++ranks > 8) return "more than 8 ranks";
      sq -= 16;
      squares_in_rank = 0;
    } else if (Piece pc = piece_of_char(c)) {
      Color col = color_of(pc);
      if (++squares_in_rank > 8) return "more than 8 squares in a rank";
      if (sq < SqA1 || sq > SqH8) return "board runs off the edge";
      if (count_of(col) >= 16) return "more than 16 pieces of one colour";
      if (type_of(pc) == Pawn && count(pc) >= 8) return "more than 8 pawns of one colour";
      if (type_of(pc) == Pawn && (rank_of(sq) == 0 || rank_of(sq) == 7))
        return "pawn on the first or last rank";
      if (type_of(pc) == King && count(pc) >= 1)
        return col == White ? "more than one white king" : "more than one black king";
      if (pawns_and_promoted_after(col, type_of(pc)) > 8)
        return "more promoted pieces than missing pawns";
      place_piece(pc, sq++);
    }
  }
  if (!count(WhiteKing)) return "missing white king";
  if (!count(BlackKing)) return "missing black king";

  // Side to move, then the separator.
  if (i < text.size()) ++i;
  side_to_move_ = i < text.size() && text[i] == 'w' ? White : Black;
  if (i < text.size()) ++i;
  if (i < text.size()) ++i;

  // Castling: K and Q take the outermost rook on that side, A-H name its file.
  for (; i < text.size() && !is_blank(text[i]); ++i) {
    Color c = is_lower(text[i]) ? Black : White;
    char letter = to_upper(text[i]);
    if (letter != 'K' && letter != 'Q' && (letter < 'A' || letter > 'H')) continue;
    Piece rook = make_piece(c, Rook);
    Square ksq = king_square(c);
    if (relative_rank_of(c, ksq) != 0) return "castling right without the king on its back rank";
    Square rsq = NoSquare;
    if (letter == 'K') {
      for (int f = 7; f >= 0 && rsq == NoSquare; --f)
        if (board[relative_square(c, f)] == rook) rsq = relative_square(c, f);
      if (rsq == NoSquare || file_of(rsq) < file_of(ksq)) return "castling right without a rook";
    } else if (letter == 'Q') {
      for (int f = 0; f <= 7 && rsq == NoSquare; ++f)
        if (board[relative_square(c, f)] == rook) rsq = relative_square(c, f);
      if (rsq == NoSquare || file_of(rsq) > file_of(ksq)) return "castling right without a rook";
    } else {
      rsq = relative_square(c, letter - 'A');
      if (board[rsq] != rook) return "castling right without a rook";
    }
    add_castling_right(c, rsq);
  }

  // En passant: kept only when a pawn can take and the pawn that just
  // double-pushed stands behind an empty square.
  Square ep = NoSquare;
  if (i < text.size()) ++i;
  if (i < text.size() && text[i] >= 'a' && text[i] <= 'h') {
    int file = text[i++] - 'a';
    if (i < text.size() && (text[i] == '3' || text[i] == '6'))
      ep = make_square(file, text[i] - '1');
    if (i < text.size()) ++i;
  } else if (i < text.size()) {
    ++i;
  }
  Color us = side_to_move_, them = us ^ 1;
  if (ep != NoSquare) {
    bool plausible = relative_rank_of(us, ep) == 5 && empty(ep) && empty(ep + pawn_push(us)) &&
                     piece_on(ep - pawn_push(us)) == make_piece(them, Pawn);
    if (!plausible || !(attackers_of(ep) & pieces(us, Pawn))) ep = NoSquare;
  }
  state->en_passant_square = ep;

  // Counters: missing ones are 0; plies_played from the full-move number.
  int moves = 0;
  if (read_counter(text, i, state->halfmove_clock)) read_counter(text, i, moves);
  plies_played_ = std::max(2 * (moves - 1), 0) + (us == Black);

  compute_state(*state);
  if (attackers_of(king_square(them)) & pieces_of(us)) return "side not to move is in check";
  return nullptr;
}

void Position::attach_hooks(ThreadHooks* hooks) {
  hooks_ = hooks;
  owner_thread_ = hooks ? hooks->owner : nullptr;
  eval_state_ = hooks ? hooks->eval_state : nullptr;
}

void Position::copy_from(const Position& other, PositionState* state, ThreadHooks* hooks) {
  *this = other;
  cur_state = state;
  attach_hooks(hooks);
  // Rank 8 to rank 1, file a to h: the order of the board in a FEN text.
  int next_slot[16] = {};
  for (int r = 7; r >= 0; --r)
    for (int f = 0; f <= 7; ++f) {
      Square s = make_square(f, r);
      if (Piece pc = board[s]) {
        list_slot[s] = next_slot[pc];
        piece_squares[pc][next_slot[pc]++] = s;
      }
    }
}

void Position::add_castling_right(Color c, Square rook) {
  Square k = king_square(c);
  // Both pieces stand on the same back rank, so comparing square numbers compares files, for Black
  // too.
  bool king_side = rook > k;
  int right = king_side ? king_side_right(c) : queen_side_right(c);
  cur_state->castling_rights |= right;
  // Merged rather than assigned, because the king's square carries the rights of both wings.
  rights_lost_mask[k] |= right;
  rights_lost_mask[rook] |= right;
  castling_rook_origin_[right] = rook;
  Square king_to = relative_square(c, king_side ? SqG1 : SqC1);
  Square rook_to = relative_square(c, king_side ? SqF1 : SqD1);
  // Both paths must be empty, ends included, except for the king and rook themselves, which may
  // cross. King e1 and rook h1 leave f1 and g1; a rook on a1 leaves b1, c1 and d1.
  castling_clear_squares[right] =
      (rank_span(rook, rook_to) | rank_span(k, king_to)) & ~(SquareMask[k] | SquareMask[rook]);
}

void Position::set_from_endgame_code(const std::string& code, Color strong, PositionState* state) {
  // The search starts at 1 to skip the strong side's own king. KRKP splits into KR and KP; with
  // White strong, KP is lowered and the board text becomes 8/kp6/8/8/8/8/KR6/8.
  size_t second_king = code.find('K', 1);
  if (second_king == std::string::npos) second_king = code.size();
  std::string sides[2] = {code.substr(second_king), code.substr(0, second_king)};
  for (char& ch : sides[strong]) ch = swap_case(ch);
  auto gap = [](const std::string& side) {
    return std::string(1, static_cast<char>('0' + 8 - static_cast<int>(side.size())));
  };
  std::string fen =
      "8/" + sides[0] + gap(sides[0]) + "/8/8/8/8/" + sides[1] + gap(sides[1]) + "/8 w - - 0 10";
  set_from_fen(fen, false, state, nullptr);
}

std::string Position::fen() const {
  std::ostringstream out;
  for (int r = 7; r >= 0; --r) {
    for (int f = 0; f <= 7; ++f) {
      int gap = 0;
      for (; f <= 7 && empty(make_square(f, r)); ++f) ++gap;
      if (gap) out << gap;
      // The gap loop has moved f, which is 8 when the rank ends in empty squares; there is then no
      // piece to write.
      if (f <= 7) out << PieceChars[piece_on(make_square(f, r))];
    }
    if (r > 0) out << '/';
  }
  out << (side_to_move_ == White ? " w " : " b ");

  const int rights[4] = {WhiteKingSide, WhiteQueenSide, BlackKingSide, BlackQueenSide};
  const char letters[4] = {'K', 'Q', 'k', 'q'};
  for (int n = 0; n < 4; ++n) {
    if (!can_castle(rights[n])) continue;
    // Chess960 names the rook's file, since the rook with the right need not be the outermost.
    if (chess960_)
      out << static_cast<char>((n < 2 ? 'A' : 'a') + file_of(castling_rook_origin_[rights[n]]));
    else
      out << letters[n];
  }
  if (!castling_rights()) out << '-';

  if (en_passant_square() == NoSquare)
    out << " - ";
  else
    out << ' ' << square_to_text(en_passant_square()) << ' ';
  out << halfmove_clock() << ' ' << 1 + (plies_played_ - (side_to_move_ == Black)) / 2;
  return out.str();
}

// Mirrors the position through its FEN text: ranks reversed, colours swapped.
void Position::flip() {
  std::string text = fen();
  std::istringstream in(text);
  std::string flipped, token;
  for (int r = 0; r < 8; ++r) {
    std::getline(in, token, r < 7 ? '/' : ' ');
    // Each rank goes in front of those read before, which reverses them; the first one read ends
    // up last and so takes the space instead of a slash.
    flipped.insert(0, token + (r == 0 ? " " : "/"));
  }
  std::getline(in, token, ' ');
  // Written in upper case because the swap below lowers it. The en passant square is appended
  // after the swap, so its file letter stays lower case.
  flipped += token == "w" ? "B " : "W ";
  std::getline(in, token, ' ');
  flipped += token + " ";
  for (char& c : flipped) c = swap_case(c);
  std::getline(in, token, ' ');
  if (token != "-" && token.size() == 2) token[1] = token[1] == '3' ? '6' : '3';
  flipped += token;
  std::getline(in, token);
  flipped += " " + token;
  // The arguments are passed by value, so they survive load_fen clearing the position. The record
  // is reused and cleared too, which cuts its link to earlier records.
  set_from_fen(flipped, chess960_, cur_state, hooks_);
}

// Derives keys, checkers, check data and piece material from scratch. The board, the side to move
// and the record's castling rights and en passant square are read here and must be set already.
void Position::compute_state(PositionState& st) const {
  st.key = st.material_key = 0;
  st.pawn_key = NoPawnsKey;
  st.piece_material[White] = st.piece_material[Black] = 0;
  st.checkers = attackers_of(king_square(side_to_move_)) & pieces_of(side_to_move_ ^ 1);
  compute_check_data(st);

  for (Bitboard b = pieces(); b;) {
    Square s = pop_lsb(b);
    st.key ^= PieceSquareKeys[piece_on(s)][s];
  }
  if (st.en_passant_square != NoSquare) st.key ^= EnPassantKeys[file_of(st.en_passant_square)];
  if (side_to_move_ == Black) st.key ^= SideKey;
  st.key ^= CastlingKeys[st.castling_rights];

  for (Bitboard b = pieces(Pawn); b;) {
    Square s = pop_lsb(b);
    st.pawn_key ^= PieceSquareKeys[piece_on(s)][s];
  }

  for (Piece pc : KeyedPieces) {
    // The second index is a running number, not a square: two white rooks add entries 0 and 1
    // wherever they stand, so equal material gives equal keys.
    for (int n = 0; n < count(pc); ++n) st.material_key ^= PieceSquareKeys[pc][n];
    if (type_of(pc) != Pawn && type_of(pc) != King)
      st.piece_material[color_of(pc)] += count(pc) * PieceValueTable[MiddleGame][pc];
  }
}

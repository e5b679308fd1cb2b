// The board representation every subsystem works on: mailbox and bitboards in
// step, piece lists, castling geometry, the running piece-square score and the
// chain of per-ply state records.
#pragma once

#include <string>

#include "board/bitboard.h"
#include "board/piece_values.h"
#include "board/thread_hooks.h"
#include "board/types.h"

// A piece and the square it left or reached.
struct PieceOnSquare {
  uint8_t piece;
  uint8_t square;
};

// The pieces a move took off squares and put on squares: the mover (as the
// promoted piece where it promotes), a captured piece, castling's king and
// rook. Whoever keeps sums over the pieces can follow a move from it alone.
// A null move and a record set from text change nothing.
struct PieceChanges {
  uint8_t lifted_count;
  uint8_t placed_count;
  PieceOnSquare lifted[2];
  PieceOnSquare placed[2];
};

// Per-ply record. make_move copies the fields up to en_passant_square from the
// previous record and recomputes the rest.
struct PositionState {
  Key pawn_key;
  Key material_key;
  Value piece_material[2];
  int castling_rights;
  int halfmove_clock;
  int plies_since_null;
  Square en_passant_square;

  Key key;
  Bitboard checkers;
  Piece taken_piece;
  PositionState* previous;
  // The place of this record in its chain: 0 for one set from text, one more
  // than the previous record's after a move or a null move.
  int chain_index;
  PieceChanges changes;
  Bitboard king_blockers[2];
  Bitboard pinning_sliders[2];
  Bitboard checking_squares[8];
};

extern Key PieceSquareKeys[16][64];
extern Key EnPassantKeys[8];
extern Key CastlingKeys[16];
extern Key SideKey;
extern Key NoPawnsKey;
extern Key CuckooKeys[8192];
extern Move CuckooMoves[8192];

void init_keys();

// The order in which piece keys are drawn and material keys are summed.
constexpr Piece KeyedPieces[12] = {WhitePawn,   WhiteKnight, WhiteBishop, WhiteRook,
                                   WhiteQueen,  WhiteKing,   BlackPawn,   BlackKnight,
                                   BlackBishop, BlackRook,   BlackQueen,  BlackKing};

// The two slots a key may occupy in the cuckoo table.
inline int cuckoo_h1(Key k) { return static_cast<int>(k & 0x1FFF); }
inline int cuckoo_h2(Key k) { return static_cast<int>((k >> 16) & 0x1FFF); }

class Position {
 public:
  // Sets the position from FEN text. Returns false, leaving the position
  // unusable, when the text does not describe a playable position (see
  // fen_error); callers keep their previous position in that case. The hooks
  // are those of the owning thread, or null for a position no thread owns.
  bool set_from_fen(const std::string& fen, bool chess960, PositionState* state,
                    ThreadHooks* hooks);
  void set_from_endgame_code(const std::string& code, Color strong, PositionState* state);
  // A copy of the other position for the thread of the hooks, on a record
  // that holds the other's current one. The piece lists come in board order,
  // as a FEN text sets them, so that the moves of a search are generated in
  // an order of the position alone, not of the moves that led to it.
  void copy_from(const Position& other, PositionState* state, ThreadHooks* hooks);
  std::string fen() const;
  void flip();

  // Making moves (make_move.cpp).
  void make_move(Move m, PositionState& ns, bool gives_check);
  void make_move(Move m, PositionState& ns) { make_move(m, ns, move_gives_check(m)); }
  void unmake_move(Move m);
  void make_null_move(PositionState& ns);
  void unmake_null_move();

  // Judging moves (legality.cpp, see.cpp).
  bool is_legal(Move m) const;
  bool is_pseudo_legal(Move m) const;
  bool move_gives_check(Move m) const;
  bool see_at_least(Move m, Value threshold) const;
  Key key_after_move(Move m) const;
  bool is_capture(Move m) const {
    return (!empty(to_square(m)) && move_kind(m) != CastlingMove) || move_kind(m) == EnPassantMove;
  }
  bool is_capture_or_promotion(Move m) const {
    return move_kind(m) != NormalMove ? move_kind(m) != CastlingMove : !empty(to_square(m));
  }

  // Draw tests (draw.cpp); ply is the distance from the search root.
  bool is_draw(int ply) const {
    // Fewer than four reversible plies can neither repeat nor reach fifty moves.
    return cur_state->halfmove_clock >= 4 && is_draw_by_rule(ply);
  }
  bool has_any_repetition() const;
  bool has_upcoming_repetition(int ply) const;

  Bitboard attackers_of(Square s, Bitboard occupied) const;
  Bitboard attackers_of(Square s) const { return attackers_of(s, pieces()); }
  // Whether colour c attacks the square: attackers_of(s, occupied) &
  // pieces_of(c) != 0, without the slider lookups that cannot find anything.
  bool attacked_by(Color c, Square s, Bitboard occupied) const;
  Bitboard line_blockers(Bitboard sliders, Square s, Bitboard& pinners) const;

  // Read accessors.
  Bitboard pieces() const { return type_sets[AllPieces]; }
  Bitboard pieces(PieceType t) const { return type_sets[t]; }
  // Two types of both colours. Not an overload of pieces(): Color and
  // PieceType are both int, so pieces(Rook, Queen) would mean colour 4.
  Bitboard pieces_by_types(PieceType t1, PieceType t2) const {
    return type_sets[t1] | type_sets[t2];
  }
  Bitboard pieces_of(Color c) const { return colour_sets[c]; }
  Bitboard pieces(Color c, PieceType t) const { return colour_sets[c] & type_sets[t]; }
  Bitboard pieces(Color c, PieceType t1, PieceType t2) const {
    return colour_sets[c] & (type_sets[t1] | type_sets[t2]);
  }
  Piece piece_on(Square s) const { return board[s]; }
  bool empty(Square s) const { return board[s] == NoPiece; }
  Piece moved_piece(Move m) const { return board[from_square(m)]; }
  int count(Piece pc) const { return piece_counts[pc]; }
  int count(Color c, PieceType t) const { return piece_counts[make_piece(c, t)]; }
  int count_of(Color c) const { return piece_counts[8 * c]; }
  int total_count() const { return piece_counts[0] + piece_counts[8]; }
  const Square* squares(Piece pc) const { return piece_squares[pc]; }
  Square king_square(Color c) const { return piece_squares[make_piece(c, King)][0]; }

  Square en_passant_square() const { return cur_state->en_passant_square; }
  int castling_rights() const { return cur_state->castling_rights; }
  bool can_castle(int right) const { return (cur_state->castling_rights & right) != 0; }
  bool castling_impeded(int right) const { return (pieces() & castling_clear_squares[right]) != 0; }
  Square castling_rook_origin(int right) const { return castling_rook_origin_[right]; }
  Bitboard checkers() const { return cur_state->checkers; }
  Bitboard king_blockers(Color c) const { return cur_state->king_blockers[c]; }
  Bitboard pinning_sliders(Color c) const { return cur_state->pinning_sliders[c]; }
  Bitboard checking_squares(PieceType t) const { return cur_state->checking_squares[t]; }
  Key key() const { return cur_state->key; }
  Key pawn_key() const { return cur_state->pawn_key; }
  Key material_key() const { return cur_state->material_key; }
  Score square_score() const { return square_score_; }
  Value piece_material(Color c) const { return cur_state->piece_material[c]; }
  Value piece_material() const {
    return cur_state->piece_material[White] + cur_state->piece_material[Black];
  }
  int plies_played() const { return plies_played_; }
  int halfmove_clock() const { return cur_state->halfmove_clock; }
  int plies_since_null() const { return cur_state->plies_since_null; }
  Color side_to_move() const { return side_to_move_; }
  bool chess960() const { return chess960_; }
  Thread* owner_thread() const { return owner_thread_; }
  ThreadHooks* thread_hooks() const { return hooks_; }
  // The evaluation state of the owning thread, or null. Kept here rather
  // than read through the hooks: the evaluation reaches it in one step.
  EvalState* eval_state() const { return eval_state_; }
  // Leaves this position (a copy, typically) to no thread: its moves are
  // neither counted nor warm any thread's caches.
  void detach_from_thread() {
    hooks_ = nullptr;
    owner_thread_ = nullptr;
    eval_state_ = nullptr;
  }
  Piece taken_piece() const { return cur_state->taken_piece; }
  PositionState* state() const { return cur_state; }

  // Board primitives; keep board, bitboards, counts, lists and square_score in step.
  void place_piece(Piece pc, Square s);
  void lift_piece(Piece pc, Square s);
  void shift_piece(Piece pc, Square from, Square to);

  void compute_state(PositionState& st) const;
  void compute_check_data(PositionState& st) const;

 private:
  friend std::string fen_error(const std::string& fen, bool chess960);
  // The fifty-move rule and repetitions (draw.cpp).
  bool is_draw_by_rule(int ply) const;
  // Legality of king moves, castling and en passant (legality.cpp).
  bool king_or_special_move_is_legal(Move m) const;
  // The exchange on the destination, once neither the victim alone nor the
  // victim less the mover decides it (see.cpp).
  bool exchange_at_least(Square from, Square to, int balance) const;
  // The check tests of castling, en passant and promotions (legality.cpp).
  bool special_move_gives_check(Move m) const;
  int pawns_and_promoted_after(Color c, PieceType added) const;
  // Parses and checks the text; the reason for refusing it, or null.
  const char* load_fen(const std::string& fen, bool chess960, PositionState* state,
                       ThreadHooks* hooks);
  void add_castling_right(Color c, Square rook);
  // The hooks of the owning thread (or none), and everything reached
  // through them: one place for setting from FEN text and for a copy.
  void attach_hooks(ThreadHooks* hooks);

  Piece board[64];
  Bitboard type_sets[8];
  Bitboard colour_sets[2];
  int piece_counts[16];
  Square piece_squares[16][16];
  int list_slot[64];
  int rights_lost_mask[64];
  Square castling_rook_origin_[16];
  Bitboard castling_clear_squares[16];
  int plies_played_;
  Color side_to_move_;
  Score square_score_;
  ThreadHooks* hooks_;
  Thread* owner_thread_;
  EvalState* eval_state_;
  PositionState* cur_state;
  bool chess960_;
};

// Why a FEN text was refused, for the "info string" line of the front end;
// empty when the text is acceptable.
std::string fen_error(const std::string& fen, bool chess960);

inline Bitboard Position::attackers_of(Square s, Bitboard occupied) const {
  return (PawnCaptureSets[White][s] & pieces(Black, Pawn)) |
         (PawnCaptureSets[Black][s] & pieces(White, Pawn)) |
         (PieceAttacks[Knight][s] & pieces(Knight)) |
         (rook_attacks(s, occupied) & pieces_by_types(Rook, Queen)) |
         (bishop_attacks(s, occupied) & pieces_by_types(Bishop, Queen)) |
         (PieceAttacks[King][s] & pieces(King));
}

inline bool Position::attacked_by(Color c, Square s, Bitboard occupied) const {
  if ((PawnCaptureSets[c ^ 1][s] & pieces(c, Pawn)) |
      (PieceAttacks[Knight][s] & pieces(c, Knight)) | (PieceAttacks[King][s] & pieces(c, King)))
    return true;
  Bitboard diagonal = pieces(c, Bishop, Queen), straight = pieces(c, Rook, Queen);
  return ((PieceAttacks[Bishop][s] & diagonal) && (bishop_attacks(s, occupied) & diagonal)) ||
         ((PieceAttacks[Rook][s] & straight) && (rook_attacks(s, occupied) & straight));
}

// Every move and every queen in the evaluation asks for these, so they are
// inlined into their callers.
inline Bitboard Position::line_blockers(Bitboard sliders, Square s, Bitboard& pinners) const {
  Bitboard blockers = 0;
  pinners = 0;
  Bitboard snipers = ((pieces_by_types(Rook, Queen) & PieceAttacks[Rook][s]) |
                      (pieces_by_types(Bishop, Queen) & PieceAttacks[Bishop][s])) &
                     sliders;
  Bitboard occupancy = pieces() ^ snipers;
  while (snipers) {
    Square sniper = pop_lsb(snipers);
    Bitboard b = BetweenMask[s][sniper] & occupancy;
    if (b && !more_than_one(b)) {
      blockers |= b;
      if (pieces_of(color_of(piece_on(s))) & b) pinners |= SquareMask[sniper];
    }
  }
  return blockers;
}

inline void Position::compute_check_data(PositionState& st) const {
  st.king_blockers[White] =
      line_blockers(pieces_of(Black), king_square(White), st.pinning_sliders[Black]);
  st.king_blockers[Black] =
      line_blockers(pieces_of(White), king_square(Black), st.pinning_sliders[White]);

  Square k = king_square(side_to_move_ ^ 1);
  st.checking_squares[Pawn] = PawnCaptureSets[side_to_move_ ^ 1][k];
  st.checking_squares[Knight] = PieceAttacks[Knight][k];
  st.checking_squares[Bishop] = bishop_attacks(k, pieces());
  st.checking_squares[Rook] = rook_attacks(k, pieces());
  st.checking_squares[Queen] = st.checking_squares[Bishop] | st.checking_squares[Rook];
  st.checking_squares[King] = 0;
  st.checking_squares[0] = st.checking_squares[7] = 0;  // records may come uninitialised
}

// Direct and discovered checks are answered inline: the search asks this of
// nearly every move it looks at, and only special moves need more.
inline bool Position::move_gives_check(Move m) const {
  Square from = from_square(m), to = to_square(m);
  Square ksq = king_square(side_to_move_ ^ 1);

  if (checking_squares(type_of(piece_on(from))) & SquareMask[to]) return true;

  // Discovered check: the mover leaves the line between a slider and the king.
  if ((king_blockers(side_to_move_ ^ 1) & SquareMask[from]) &&
      !(LineMask[from][to] & SquareMask[ksq]))
    return true;

  return move_kind(m) != NormalMove && special_move_gives_check(m);
}

// Static exchange: does the capture sequence on the destination gain at least
// the threshold? Most calls are settled by the two values alone, here.
inline bool Position::see_at_least(Move m, Value threshold) const {
  if (move_kind(m) != NormalMove) return threshold <= 0;

  Square from = from_square(m), to = to_square(m);
  int balance = PieceValueTable[MiddleGame][piece_on(to)] - threshold;
  if (balance < 0) return false;
  balance -= PieceValueTable[MiddleGame][piece_on(from)];
  if (balance >= 0) return true;
  return exchange_at_least(from, to, balance);
}

// Any other piece stays legal unless it leaves the line it pins to the king.
inline bool Position::is_legal(Move m) const {
  Square from = from_square(m), to = to_square(m);
  if (move_kind(m) == EnPassantMove || move_kind(m) == CastlingMove ||
      type_of(piece_on(from)) == King)
    return king_or_special_move_is_legal(m);
  return !(king_blockers(side_to_move_) & SquareMask[from]) ||
         (LineMask[from][to] & SquareMask[king_square(side_to_move_)]);
}

inline Key Position::key_after_move(Move m) const {
  Square from = from_square(m), to = to_square(m);
  Piece pc = piece_on(from), captured = piece_on(to);
  Key k = key() ^ SideKey;
  if (captured) k ^= PieceSquareKeys[captured][to];
  return k ^ PieceSquareKeys[pc][to] ^ PieceSquareKeys[pc][from];
}

inline void Position::place_piece(Piece pc, Square s) {
  Bitboard b = SquareMask[s];
  board[s] = pc;
  type_sets[AllPieces] |= b;
  type_sets[type_of(pc)] |= b;
  colour_sets[color_of(pc)] |= b;
  list_slot[s] = piece_counts[pc];
  piece_squares[pc][list_slot[s]] = s;
  piece_counts[pc]++;
  piece_counts[8 * color_of(pc)]++;
  square_score_ += PieceSquareTable[pc][s];
}

// The last piece of the list fills the hole, so list order follows history.
inline void Position::lift_piece(Piece pc, Square s) {
  Bitboard b = SquareMask[s];
  type_sets[AllPieces] ^= b;
  type_sets[type_of(pc)] ^= b;
  colour_sets[color_of(pc)] ^= b;
  Square last = piece_squares[pc][--piece_counts[pc]];
  list_slot[last] = list_slot[s];
  piece_squares[pc][list_slot[last]] = last;
  piece_squares[pc][piece_counts[pc]] = NoSquare;
  piece_counts[8 * color_of(pc)]--;
  square_score_ -= PieceSquareTable[pc][s];
}

inline void Position::shift_piece(Piece pc, Square from, Square to) {
  Bitboard b = SquareMask[from] | SquareMask[to];
  type_sets[AllPieces] ^= b;
  type_sets[type_of(pc)] ^= b;
  colour_sets[color_of(pc)] ^= b;
  board[from] = NoPiece;
  board[to] = pc;
  list_slot[to] = list_slot[from];
  piece_squares[pc][list_slot[to]] = to;
  square_score_ += PieceSquareTable[pc][to] - PieceSquareTable[pc][from];
}

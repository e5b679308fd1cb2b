#include "board/movegen.h"
#include "board/position.h"

bool Position::king_or_special_move_is_legal(Move m) const {
  Color us = side_to_move_, them = us ^ 1;
  Square from = from_square(m), to = to_square(m);
  Square k = king_square(us);

  // En passant empties two squares of one rank or diagonal at once: test the
  // sliders directly.
  if (move_kind(m) == EnPassantMove) {
    Square capsq = to - pawn_push(us);
    Bitboard occupied = (pieces() ^ SquareMask[from] ^ SquareMask[capsq]) | SquareMask[to];
    return !(rook_attacks(k, occupied) & pieces(them, Rook, Queen)) &&
           !(bishop_attacks(k, occupied) & pieces(them, Bishop, Queen));
  }

  // Castling is never generated in check, so only the squares the king passes
  // and lands on are tested. The castling rook may hide an enemy slider on the
  // back rank; that needs a Chess960 setup, but the test also runs without the
  // Chess960 flag, since such a setup can be given in plain FEN.
  if (move_kind(m) == CastlingMove) {
    Square kto = relative_square(us, to > from ? SqG1 : SqC1);
    int step = kto > from ? -1 : 1;
    for (Square s = kto; s != from; s += step)
      if (attacked_by(them, s, pieces())) return false;
    return !(rook_attacks(kto, pieces() ^ SquareMask[to]) & pieces(them, Rook, Queen));
  }

  // The king still stands on its origin here; the evasion generator never
  // produces steps along a checking slider's line, so this is sound.
  return !attacked_by(them, to, pieces());
}

namespace {

// Out of line, so that the common test does not set up a move list's stack
// frame on every call.
[[gnu::noinline]] bool in_legal_list(const Position& pos, Move m) {
  return MoveBuffer(pos).contains(m);
}

}  // namespace

bool Position::is_pseudo_legal(Move m) const {
  if (m < 0 || m > 0xFFFF) return false;
  Color us = side_to_move_, them = us ^ 1;
  Square from = from_square(m), to = to_square(m);
  Piece pc = piece_on(from);

  // Special moves are rare enough here to check against the full list.
  if (move_kind(m) != NormalMove) return in_legal_list(*this, m);

  if (((m >> 12) & 3) || pc == NoPiece) return false;
  if (color_of(pc) != us) return false;
  if (pieces_of(us) & SquareMask[to]) return false;

  if (type_of(pc) == Pawn) {
    if (relative_rank_of(us, to) == 7) return false;
    bool capture =
        (PawnCaptureSets[us][from] & SquareMask[to]) && (pieces_of(them) & SquareMask[to]);
    bool single = to == from + pawn_push(us) && empty(to);
    bool dbl = to == from + 2 * pawn_push(us) && relative_rank_of(us, from) == 1 && empty(to) &&
               empty(to - pawn_push(us));
    if (!capture && !single && !dbl) return false;
  } else if (!(piece_attacks(type_of(pc), from, pieces()) & SquareMask[to])) {
    return false;
  }

  if (checkers()) {
    if (type_of(pc) != King) {
      if (more_than_one(checkers())) return false;
      Square checker = lsb(checkers());
      if (!((BetweenMask[checker][king_square(us)] | checkers()) & SquareMask[to])) return false;
    } else if (attacked_by(them, to, pieces() ^ SquareMask[from])) {
      return false;
    }
  }
  return true;
}

// Called for special moves that give neither a direct nor a discovered check.
bool Position::special_move_gives_check(Move m) const {
  Color us = side_to_move_, them = us ^ 1;
  Square from = from_square(m), to = to_square(m);
  Square ksq = king_square(them);

  switch (move_kind(m)) {
    case NormalMove: return false;
    case PromotionMove: {
      PieceType t = promotion_type(m);
      Bitboard occupied = pieces() ^ SquareMask[from];
      return (t == Knight ? PieceAttacks[Knight][to] : piece_attacks(t, to, occupied)) &
             SquareMask[ksq];
    }
    case EnPassantMove: {
      Square capsq = make_square(file_of(to), rank_of(from));
      Bitboard b = (pieces() ^ SquareMask[from] ^ SquareMask[capsq]) | SquareMask[to];
      return (rook_attacks(ksq, b) & pieces(us, Rook, Queen)) ||
             (bishop_attacks(ksq, b) & pieces(us, Bishop, Queen));
    }
    default: {
      Square kto = relative_square(us, to > from ? SqG1 : SqC1);
      Square rto = relative_square(us, to > from ? SqF1 : SqD1);
      Bitboard occupied =
          (pieces() ^ SquareMask[from] ^ SquareMask[to]) | SquareMask[rto] | SquareMask[kto];
      return (PieceAttacks[Rook][rto] & SquareMask[ksq]) &&
             (rook_attacks(rto, occupied) & SquareMask[ksq]);
    }
  }
}

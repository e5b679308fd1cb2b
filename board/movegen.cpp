#include "board/movegen.h"

namespace {

using enum GenKind;

inline ScoredMove* emit(ScoredMove* list, Move m) {
  list->move = m;
  return list + 1;
}

// All moves from one square to each square of a set, ascending.
inline ScoredMove* emit_from(ScoredMove* list, Square from, Bitboard targets) {
  while (targets) list = emit(list, encode_move(from, pop_lsb(targets)));
  return list;
}

// The promotions of one kind for a pawn arriving on to by direction D.
template <GenKind Kind, int D>
ScoredMove* emit_promotions(ScoredMove* list, Square to, Square enemy_king) {
  Square from = to - D;
  if constexpr (Kind == Captures || Kind == Evasions || Kind == NonEvasions)
    list = emit(list, encode_promotion(from, to, Queen));
  if constexpr (Kind == Quiets || Kind == Evasions || Kind == NonEvasions) {
    list = emit(list, encode_promotion(from, to, Rook));
    list = emit(list, encode_promotion(from, to, Bishop));
    list = emit(list, encode_promotion(from, to, Knight));
  }
  // The knight is the only promotion whose check the queen would not give.
  if constexpr (Kind == QuietChecks)
    if (PieceAttacks[Knight][to] & SquareMask[enemy_king])
      list = emit(list, encode_promotion(from, to, Knight));
  return list;
}

template <GenKind Kind, int D>
ScoredMove* emit_all_promotions(ScoredMove* list, Bitboard targets, Square enemy_king) {
  while (targets) list = emit_promotions<Kind, D>(list, pop_lsb(targets), enemy_king);
  return list;
}

template <int D>
ScoredMove* emit_pawn_steps(ScoredMove* list, Bitboard targets) {
  while (targets) {
    Square to = pop_lsb(targets);
    list = emit(list, encode_move(to - D, to));
  }
  return list;
}

template <Color Us, GenKind Kind>
ScoredMove* pawn_moves(const Position& pos, ScoredMove* list, Bitboard target) {
  constexpr Color Them = Us ^ 1;
  constexpr int Up = Us == White ? North : South;
  constexpr int UpRight = Us == White ? NorthEast : SouthWest;
  constexpr int UpLeft = Us == White ? NorthWest : SouthEast;
  constexpr Bitboard Rank7 = rank_bits(Us == White ? 6 : 1);
  constexpr Bitboard Rank3 = rank_bits(Us == White ? 2 : 5);

  Bitboard on7 = pos.pieces(Us, Pawn) & Rank7;
  Bitboard not7 = pos.pieces(Us, Pawn) & ~Rank7;
  Bitboard empty = ~pos.pieces();
  Bitboard enemies = Kind == Evasions   ? pos.pieces_of(Them) & target
                     : Kind == Captures ? target
                                        : pos.pieces_of(Them);
  Square enemy_king = pos.king_square(Them);

  // Single and double pushes.
  if constexpr (Kind != Captures) {
    Bitboard b1 = shift<Up>(not7) & empty;
    Bitboard b2 = shift<Up>(b1 & Rank3) & empty;
    if constexpr (Kind == Evasions) {
      b1 &= target;
      b2 &= target;
    }
    if constexpr (Kind == QuietChecks) {
      b1 &= PawnCaptureSets[Them][enemy_king];
      b2 &= PawnCaptureSets[Them][enemy_king];
      // A blocking pawn that leaves the king's file uncovers a check.
      Bitboard candidates = pos.king_blockers(Them) & not7;
      if (candidates) {
        Bitboard dc1 = shift<Up>(candidates) & empty & ~file_bits(file_of(enemy_king));
        b1 |= dc1;
        b2 |= shift<Up>(dc1 & Rank3) & empty;
      }
    }
    list = emit_pawn_steps<Up>(list, b1);
    list = emit_pawn_steps<Up + Up>(list, b2);
  }

  // Promotions: captures in both directions, then pushes.
  if (on7) {
    Bitboard push_targets = Kind == Evasions ? empty & target : empty;
    list = emit_all_promotions<Kind, UpRight>(list, shift<UpRight>(on7) & enemies, enemy_king);
    list = emit_all_promotions<Kind, UpLeft>(list, shift<UpLeft>(on7) & enemies, enemy_king);
    list = emit_all_promotions<Kind, Up>(list, shift<Up>(on7) & push_targets, enemy_king);
  }

  // Captures and en passant.
  if constexpr (Kind == Captures || Kind == Evasions || Kind == NonEvasions) {
    list = emit_pawn_steps<UpRight>(list, shift<UpRight>(not7) & enemies);
    list = emit_pawn_steps<UpLeft>(list, shift<UpLeft>(not7) & enemies);

    Square ep = pos.en_passant_square();
    if (ep != NoSquare) {
      // In check, en passant helps only when it removes the checking pawn or,
      // in a position that cannot arise in a game, lands on a blocking square.
      if (Kind == Evasions && !(target & (SquareMask[ep - Up] | SquareMask[ep]))) return list;
      for (Bitboard b = not7 & PawnCaptureSets[Them][ep]; b;)
        list = emit(list, encode_special(pop_lsb(b), ep, EnPassantMove));
    }
  }
  return list;
}

template <Color Us, PieceType Pt, bool Checks>
ScoredMove* piece_moves(const Position& pos, ScoredMove* list, Bitboard target) {
  constexpr Piece Pc = make_piece(Us, Pt);
  const Square* squares = pos.squares(Pc);
  for (int n = 0, count = pos.count(Pc); n < count; ++n) {
    Square from = squares[n];
    if constexpr (Checks) {
      // Skip sliders that cannot reach a checking square, and the discovered
      // check candidates, which were generated already.
      if (Pt != Knight && !(PieceAttacks[Pt][from] & target & pos.checking_squares(Pt))) continue;
      if (pos.king_blockers(Us ^ 1) & SquareMask[from]) continue;
    }
    Bitboard b = piece_attacks(Pt, from, pos.pieces()) & target;
    if constexpr (Checks) b &= pos.checking_squares(Pt);
    list = emit_from(list, from, b);
  }
  return list;
}

template <Color Us, GenKind Kind>
ScoredMove* all_moves(const Position& pos, ScoredMove* list, Bitboard target) {
  constexpr bool Checks = Kind == QuietChecks;
  list = pawn_moves<Us, Kind>(pos, list, target);
  list = piece_moves<Us, Knight, Checks>(pos, list, target);
  list = piece_moves<Us, Bishop, Checks>(pos, list, target);
  list = piece_moves<Us, Rook, Checks>(pos, list, target);
  list = piece_moves<Us, Queen, Checks>(pos, list, target);

  if constexpr (Kind != QuietChecks && Kind != Evasions) {
    Square ksq = pos.king_square(Us);
    list = emit_from(list, ksq, PieceAttacks[King][ksq] & target);

    // Castling paths are checked for attacks by is_legal.
    if constexpr (Kind != Captures) {
      if (pos.castling_rights() & castling_rights_of(Us)) {
        for (int right : {king_side_right(Us), queen_side_right(Us)})
          if (pos.can_castle(right) && !pos.castling_impeded(right))
            list = emit(list, encode_special(ksq, pos.castling_rook_origin(right), CastlingMove));
      }
    }
  }
  return list;
}

template <Color Us>
ScoredMove* evasions(const Position& pos, ScoredMove* list) {
  Square ksq = pos.king_square(Us);

  // The king may not step along the line of a checking slider, not even away
  // from it: is_legal tests king moves with the king still in place.
  Bitboard slider_lines = 0;
  for (Bitboard sliders = pos.checkers() & ~pos.pieces_by_types(Knight, Pawn); sliders;) {
    Square checker = pop_lsb(sliders);
    slider_lines |= LineMask[checker][ksq] ^ SquareMask[checker];
  }
  list = emit_from(list, ksq, PieceAttacks[King][ksq] & ~pos.pieces_of(Us) & ~slider_lines);
  if (more_than_one(pos.checkers())) return list;

  Square checker = lsb(pos.checkers());
  return all_moves<Us, Evasions>(pos, list, BetweenMask[checker][ksq] | SquareMask[checker]);
}

template <Color Us>
ScoredMove* quiet_checks(const Position& pos, ScoredMove* list) {
  Square enemy_king = pos.king_square(Us ^ 1);

  // Pieces that uncover a check by moving anywhere; pawns are left to the
  // pawn generator, and the king must leave the line it blocks.
  for (Bitboard dc = pos.king_blockers(Us ^ 1) & pos.pieces_of(Us); dc;) {
    Square from = pop_lsb(dc);
    PieceType pt = type_of(pos.piece_on(from));
    if (pt == Pawn) continue;
    Bitboard b = piece_attacks(pt, from, pos.pieces()) & ~pos.pieces();
    if (pt == King) b &= ~PieceAttacks[Queen][enemy_king];
    list = emit_from(list, from, b);
  }
  return all_moves<Us, QuietChecks>(pos, list, ~pos.pieces());
}

template <Color Us>
ScoredMove* generate_for(GenKind kind, const Position& pos, ScoredMove* list) {
  switch (kind) {
    case Captures: return all_moves<Us, Captures>(pos, list, pos.pieces_of(Us ^ 1));
    case Quiets: return all_moves<Us, Quiets>(pos, list, ~pos.pieces());
    case NonEvasions: return all_moves<Us, NonEvasions>(pos, list, ~pos.pieces_of(Us));
    case QuietChecks: return quiet_checks<Us>(pos, list);
    case Evasions: return evasions<Us>(pos, list);
    default: return list;
  }
}

// Legal moves: only moves that can be illegal are tested; an illegal one is
// replaced by the last move of the list. Kept out of line: inlined, its
// registers would be saved and restored on every call of generate, which the
// search makes for pseudo-legal moves only.
[[gnu::noinline]] ScoredMove* legal_moves(const Position& pos, ScoredMove* list) {
  Color us = pos.side_to_move();
  Bitboard pinned = pos.king_blockers(us) & pos.pieces_of(us);
  Square ksq = pos.king_square(us);
  GenKind kind = pos.checkers() ? Evasions : NonEvasions;
  ScoredMove* end =
      us == White ? generate_for<White>(kind, pos, list) : generate_for<Black>(kind, pos, list);
  for (ScoredMove* cur = list; cur != end;) {
    Move m = cur->move;
    if ((pinned || from_square(m) == ksq || move_kind(m) == EnPassantMove) && !pos.is_legal(m))
      cur->move = (--end)->move;
    else
      ++cur;
  }
  return end;
}

}  // namespace

ScoredMove* generate(GenKind kind, const Position& pos, ScoredMove* start) {
  if (kind == Legal) return legal_moves(pos, start);
  return pos.side_to_move() == White ? generate_for<White>(kind, pos, start)
                                     : generate_for<Black>(kind, pos, start);
}

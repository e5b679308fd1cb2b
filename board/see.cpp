#include "board/position.h"
#include "eval/piece_values.h"

// Static exchange: does the capture sequence on the destination gain at least
// the threshold? Each side recaptures with its least valuable piece and stops
// when going on would lose.
bool Position::see_at_least(Move m, Value threshold) const {
  if (move_kind(m) != NormalMove) return threshold <= 0;

  Square from = from_square(m), to = to_square(m);
  int balance = PieceValueTable[MiddleGame][piece_on(to)] - threshold;
  if (balance < 0) return false;
  balance -= PieceValueTable[MiddleGame][piece_on(from)];
  if (balance >= 0) return true;

  Color us = color_of(piece_on(from));
  Color stm = us ^ 1;
  Bitboard occupied = pieces() ^ SquareMask[from] ^ SquareMask[to];
  Bitboard attackers = attackers_of(to, occupied) & occupied;

  while (true) {
    Bitboard mine = attackers & pieces_of(stm);
    // Pinned pieces may not recapture while their pinner is still there.
    if (pinning_sliders(stm ^ 1) & occupied) mine &= ~king_blockers(stm);
    if (!mine) break;

    PieceType t = Pawn;
    while (!(mine & pieces(t))) ++t;
    if (t != King) {
      occupied ^= SquareMask[lsb(mine & pieces(t))];
      // Uncover the sliders behind the piece that just captured.
      if (t == Pawn || t == Bishop || t == Queen)
        attackers |= bishop_attacks(to, occupied) & pieces_by_types(Bishop, Queen);
      if (t == Rook || t == Queen)
        attackers |= rook_attacks(to, occupied) & pieces_by_types(Rook, Queen);
      attackers &= occupied;
    }

    balance = -balance - 1 - PieceValueTable[MiddleGame][t];
    if (balance < 0) {
      stm ^= 1;
      continue;
    }
    // The king may not capture into a square the opponent still defends.
    if (t != King || !(attackers & pieces_of(stm ^ 1))) stm ^= 1;
    break;
  }
  return us != stm;
}

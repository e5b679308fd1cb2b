#include "board/position.h"
#include "eval/piece_values.h"

// Each side recaptures with its least valuable piece and stops when going on
// would lose. balance is the mover's result less the threshold should its
// piece be taken back.
bool Position::exchange_at_least(Square from, Square to, int balance) const {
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

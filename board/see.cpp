#include "board/piece_values.h"
#include "board/position.h"

// Each side recaptures with its least valuable piece and stops when going on
// would lose. balance is the mover's result less the threshold should its
// piece be taken back.
bool Position::exchange_at_least(Square from, Square to, int balance) const {
  Color us = color_of(piece_on(from));
  Color stm = us ^ 1;
  Bitboard occupied = pieces() ^ SquareMask[from] ^ SquareMask[to];
  // Only sliders on the square's empty-board lines can ever join in, so a
  // slider lookup is made only while one of them is left and not yet seen.
  Bitboard diagonal = PieceAttacks[Bishop][to] & pieces_by_types(Bishop, Queen) & occupied;
  Bitboard straight = PieceAttacks[Rook][to] & pieces_by_types(Rook, Queen) & occupied;
  Bitboard attackers =
      ((PawnCaptureSets[White][to] & pieces(Black, Pawn)) |
       (PawnCaptureSets[Black][to] & pieces(White, Pawn)) |
       (PieceAttacks[Knight][to] & pieces(Knight)) | (PieceAttacks[King][to] & pieces(King))) &
      occupied;
  // About a third of these captures meet no reply at all.
  if (!((attackers | diagonal | straight) & pieces_of(stm))) return true;
  if (diagonal) attackers |= bishop_attacks(to, occupied) & diagonal;
  if (straight) attackers |= rook_attacks(to, occupied) & straight;

  while (true) {
    Bitboard mine = attackers & pieces_of(stm);
    // Pinned pieces may not recapture while their pinner is still there.
    if (pinning_sliders(stm ^ 1) & occupied) mine &= ~king_blockers(stm);
    if (!mine) break;

    PieceType t = Pawn;
    while (!(mine & pieces(t))) ++t;
    if (t != King) {
      occupied ^= SquareMask[lsb(mine & pieces(t))];
      attackers &= occupied;
      // Uncover the sliders behind the piece that just captured.
      if ((t == Pawn || t == Bishop || t == Queen) && (diagonal & occupied & ~attackers))
        attackers |= bishop_attacks(to, occupied) & diagonal & occupied;
      if ((t == Rook || t == Queen) && (straight & occupied & ~attackers))
        attackers |= rook_attacks(to, occupied) & straight & occupied;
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

#include "book/book_key.h"

#include "book/polyglot_random.h"

namespace {

// Polyglot numbers its twelve piece kinds black pawn, white pawn, black knight...
int polyglot_kind(Piece pc) { return 2 * (type_of(pc) - 1) + (color_of(pc) == White); }

}  // namespace

Key book_key(const Position& pos) {
  Key key = 0;
  for (Bitboard b = pos.pieces(); b;) {
    Square s = pop_lsb(b);
    key ^= PolyglotRandom[64 * polyglot_kind(pos.piece_on(s)) + s];
  }

  // The engine's right bits are in Polyglot's order: white short, white long,
  // black short, black long.
  for (int i = 0; i < 4; ++i)
    if (pos.castling_rights() & (1 << i)) key ^= PolyglotRandom[PolyglotCastlingBase + i];

  // The position keeps an en passant square only when a pawn of the side to
  // move stands ready to take, which is exactly when Polyglot counts it.
  if (pos.en_passant_square() != NoSquare)
    key ^= PolyglotRandom[PolyglotEnPassantBase + file_of(pos.en_passant_square())];

  if (pos.side_to_move() == White) key ^= PolyglotRandom[PolyglotWhiteToMove];
  return key;
}

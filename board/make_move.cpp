/*
 * Plays moves on the position and takes them back. The caller supplies one PositionState per ply,
 * linked to its predecessor through previous, so the record must stay alive until its move is
 * undone. Making a move updates the board and the keys piece by piece. Undoing only puts the
 * pieces back and returns to the older record, whose keys, rights and counters are still intact,
 * so moves must be undone in reverse order.
 */
#include <atomic>
#include <cstddef>
#include <cstring>

#include "board/piece_values.h"
#include "board/position.h"

namespace {

// Castling moves the king to g or c and the rook to f or d of the back rank.
inline Square castling_king_to(Color us, Square from, Square to) {
  return relative_square(us, to > from ? SqG1 : SqC1);
}
inline Square castling_rook_to(Color us, Square from, Square to) {
  return relative_square(us, to > from ? SqF1 : SqD1);
}

}  // namespace

void Position::make_move(Move m, PositionState& ns, bool gives_check) {
  if (hooks_) hooks_->count_node();

  Key k = cur_state->key ^ SideKey;
  // Only the fields up to en_passant_square carry over; the rest is recomputed.
  std::memcpy(&ns, cur_state, offsetof(PositionState, key));
  // The counters are stepped from the previous record: read back from the
  // new one, they would straddle the copy's stores, which cannot forward.
  ns.halfmove_clock = cur_state->halfmove_clock + 1;
  ns.plies_since_null = cur_state->plies_since_null + 1;
  ns.chain_index = cur_state->chain_index + 1;
  ns.previous = cur_state;
  cur_state = &ns;
  ++plies_played_;

  Color us = side_to_move_, them = us ^ 1;
  Square from = from_square(m), to = to_square(m);
  Piece pc = board[from];
  Piece captured = move_kind(m) == EnPassantMove ? make_piece(them, Pawn) : board[to];

  if (move_kind(m) == CastlingMove) {
    // Lift both before placing either, so every Chess960 overlap of the four
    // squares works.
    Square rfrom = to, rto = castling_rook_to(us, from, to);
    Piece rook = make_piece(us, Rook);
    to = castling_king_to(us, from, rfrom);
    lift_piece(pc, from);
    lift_piece(rook, rfrom);
    board[rfrom] = board[from] = NoPiece;
    place_piece(pc, to);
    place_piece(rook, rto);
    k ^= PieceSquareKeys[rook][rfrom] ^ PieceSquareKeys[rook][rto];
    captured = NoPiece;
    ns.changes = {2, 2, {{uint8_t(pc), uint8_t(from)}, {uint8_t(rook), uint8_t(rfrom)}},
                  {{uint8_t(pc), uint8_t(to)}, {uint8_t(rook), uint8_t(rto)}}};
  }

  if (captured) {
    Square capsq = to;
    if (type_of(captured) == Pawn) {
      if (move_kind(m) == EnPassantMove) {
        // White's e5xd6 lands on d6 but takes the pawn on d5, one push back. The moving pawn never
        // overwrites that square, so it is cleared here.
        capsq -= pawn_push(us);
        board[capsq] = NoPiece;
      }
      ns.pawn_key ^= PieceSquareKeys[captured][capsq];
    } else {
      ns.piece_material[them] -= PieceValueTable[MiddleGame][captured];
    }
    lift_piece(captured, capsq);
    k ^= PieceSquareKeys[captured][capsq];
    // Copies of a piece are keyed by index, 0 to count - 1. The count is read after the lift:
    // losing one of two knights leaves 1, and the key at index 1 goes out.
    ns.material_key ^= PieceSquareKeys[captured][piece_counts[captured]];
    if (hooks_) hooks_->prefetch_material_entry(ns.material_key);
    ns.halfmove_clock = 0;
  }

  k ^= PieceSquareKeys[pc][from] ^ PieceSquareKeys[pc][to];

  // The old square has to leave the key before the pawn branch below can set a new one.
  if (ns.en_passant_square != NoSquare) {
    k ^= EnPassantKeys[file_of(ns.en_passant_square)];
    ns.en_passant_square = NoSquare;
  }

  int lost;
  if (ns.castling_rights && (lost = rights_lost_mask[from] | rights_lost_mask[to])) {
    // The key of several rights is the XOR of their single keys, so the lost ones come out
    // together: with rights 15 and lost 3, CastlingKeys[15] ^ CastlingKeys[3] is CastlingKeys[12].
    k ^= CastlingKeys[ns.castling_rights & lost];
    ns.castling_rights &= ~lost;
  }

  if (move_kind(m) != CastlingMove) shift_piece(pc, from, to);

  if (type_of(pc) == Pawn) {
    // Only a double push gives 16: e2-e4 is 12 ^ 28 = 16, e2-e3 is 12 ^ 20 = 24. The square is
    // recorded only if an enemy pawn stands ready to capture there, so otherwise equal positions
    // share a key.
    if ((to ^ from) == 16 && (PawnCaptureSets[us][to - pawn_push(us)] & pieces(them, Pawn))) {
      ns.en_passant_square = to - pawn_push(us);
      k ^= EnPassantKeys[file_of(ns.en_passant_square)];
    } else if (move_kind(m) == PromotionMove) {
      Piece promo = make_piece(us, promotion_type(m));
      lift_piece(pc, to);
      place_piece(promo, to);
      k ^= PieceSquareKeys[pc][to] ^ PieceSquareKeys[promo][to];
      // This cancels the arrival square toggled again below, leaving just the pawn's origin
      // removed from the pawn key.
      ns.pawn_key ^= PieceSquareKeys[pc][to];
      ns.material_key ^=
          PieceSquareKeys[promo][piece_counts[promo] - 1] ^ PieceSquareKeys[pc][piece_counts[pc]];
      ns.piece_material[us] += PieceValueTable[MiddleGame][promo];
    }
    ns.pawn_key ^= PieceSquareKeys[pc][from] ^ PieceSquareKeys[pc][to];
    if (hooks_) hooks_->prefetch_pawn_entry(ns.pawn_key);
    ns.halfmove_clock = 0;
  }

  if (move_kind(m) != CastlingMove) {
    Square capsq = move_kind(m) == EnPassantMove ? to - pawn_push(us) : to;
    // Read after any promotion, board[to] is the promoted piece, while pc is still the pawn that
    // was lifted.
    ns.changes = {uint8_t(captured ? 2 : 1), 1,
                  {{uint8_t(pc), uint8_t(from)}, {uint8_t(captured), uint8_t(capsq)}},
                  {{uint8_t(board[to]), uint8_t(to)}, {}}};
  }
  ns.taken_piece = captured;
  ns.key = k;
  // A wrong false from the caller would store no checkers for a king that is in check.
  ns.checkers = gives_check ? attackers_of(king_square(them)) & pieces_of(us) : 0;
  side_to_move_ = them;
  compute_check_data(ns);
}

void Position::unmake_move(Move m) {
  side_to_move_ ^= 1;
  Color us = side_to_move_;
  Square from = from_square(m), to = to_square(m);
  Piece pc = board[to];

  if (move_kind(m) == PromotionMove) {
    lift_piece(pc, to);
    pc = make_piece(us, Pawn);
    place_piece(pc, to);
  }

  if (move_kind(m) == CastlingMove) {
    Square rfrom = to, rto = castling_rook_to(us, from, to);
    Square kto = castling_king_to(us, from, rfrom);
    Piece king = make_piece(us, King), rook = make_piece(us, Rook);
    lift_piece(king, kto);
    lift_piece(rook, rto);
    board[rto] = board[kto] = NoPiece;
    place_piece(king, from);
    place_piece(rook, rfrom);
  } else {
    shift_piece(pc, to, from);
    // The mover has already left the square, so the captured piece can return to it.
    if (cur_state->taken_piece) {
      Square capsq = move_kind(m) == EnPassantMove ? to - pawn_push(us) : to;
      place_piece(cur_state->taken_piece, capsq);
    }
  }

  cur_state = cur_state->previous;
  --plies_played_;
}

void Position::make_null_move(PositionState& ns) {
  std::memcpy(&ns, cur_state, sizeof(PositionState));
  ns.previous = cur_state;
  ++ns.chain_index;
  // The copied change list belongs to the previous move; zero counts mark that no piece moved.
  ns.changes.lifted_count = ns.changes.placed_count = 0;
  cur_state = &ns;
  if (ns.en_passant_square != NoSquare) {
    ns.key ^= EnPassantKeys[file_of(ns.en_passant_square)];
    ns.en_passant_square = NoSquare;
  }
  ns.key ^= SideKey;
  // The null-move search probes this key next.
  if (hooks_) hooks_->prefetch_hash_slot(ns.key);
  ++ns.halfmove_clock;
  ns.plies_since_null = 0;
  side_to_move_ ^= 1;
  compute_check_data(ns);
}

// No piece moved and plies_played_ was not stepped, so neither needs restoring.
void Position::unmake_null_move() {
  cur_state = cur_state->previous;
  side_to_move_ ^= 1;
}

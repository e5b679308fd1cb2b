/*
 * Draws random test positions by trial and error: pieces are dropped on free squares, the board is
 * turned into a FEN, and the attempt is thrown away if the FEN or the position is refused. The
 * caller's generator is the only source of chance, so a seed repeats its positions.
 */
#include "tb_helpers.h"

#include "../board_text.h"

namespace {

char piece_letter(char upper, bool white) { return white ? upper : char(upper - 'A' + 'a'); }

// An en-passant square for a pawn of the side not to move that may just
// have made a double step and can be taken, or "-".
std::string en_passant_square(const char board[64], Color stm) {
  // With White to move and a black pawn on d5 (square 35), d6 (43) and d7 (51) must be empty and a
  // white pawn must stand on c5 or e5; the result is "d6". The file tests stop a neighbour from
  // wrapping round the board's edge.
  char their_pawn = stm == White ? 'p' : 'P', our_pawn = stm == White ? 'P' : 'p';
  int rank = stm == White ? 4 : 3, dir = stm == White ? 8 : -8;
  for (int f = 0; f < 8; ++f) {
    Square s = rank * 8 + f;
    if (board[s] != their_pawn || board[s + dir] || board[s + 2 * dir]) continue;
    bool takeable = (f > 0 && board[s - 1] == our_pawn) || (f < 7 && board[s + 1] == our_pawn);
    if (takeable) return std::string(1, char('a' + f)) + char('1' + rank + (dir > 0 ? 1 : -1));
  }
  return "-";
}

}  // namespace

std::string random_fen(const std::string& config, bool swap_colours, Color stm, SmallRandom& rng) {
  for (int attempt = 0; attempt < 200; ++attempt) {
    char board[64] = {};
    bool white = !swap_colours, placed = true;
    for (size_t i = 0; i < config.size() && placed; ++i) {
      if (config[i] == 'v') {
        white = swap_colours;
        continue;
      }
      Square s;
      int tries = 0;
      do s = rng.below(64);
      while ((board[s] || (config[i] == 'P' && (s < 8 || s >= 56))) && ++tries < 100);
      // Still occupied after 100 tries: the attempt is dropped, so the overwritten piece does no
      // harm.
      placed = !board[s];
      board[s] = piece_letter(config[i], white);
    }
    if (!placed) continue;
    bool with_ep = rng.below(3) == 0;
    std::string fen = board_fen(board, stm, with_ep ? en_passant_square(board, stm) : "-");
    if (!fen_error(fen, false).empty()) continue;
    TBPosition p(fen);
    if (!p.ok) continue;
    Color them = stm ^ 1;
    // The side to move could take the king, so the position is illegal.
    if (p.pos.attackers_of(p.pos.king_square(them)) & p.pos.pieces_of(stm)) continue;
    return p.pos.fen();
  }
  return {};
}

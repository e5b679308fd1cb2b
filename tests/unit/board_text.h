// FEN text for a board given square by square (a1 = 0), shared by the test
// runners and the fuzz targets that build positions from piece placements.
#pragma once

#include <string>

#include "board/types.h"

// board[s] is the FEN letter of the piece on s, or 0 for an empty square.
inline std::string board_fen(const char board[64], Color stm, const std::string& ep = "-") {
  std::string fen;
  for (int r = 7; r >= 0; --r) {
    int gap = 0;
    for (int f = 0; f < 8; ++f) {
      char c = board[r * 8 + f];
      if (!c) {
        ++gap;
        continue;
      }
      if (gap) fen += char('0' + gap);
      gap = 0;
      fen += c;
    }
    if (gap) fen += char('0' + gap);
    if (r) fen += '/';
  }
  return fen + (stm == White ? " w - " : " b - ") + ep + " 0 1";
}

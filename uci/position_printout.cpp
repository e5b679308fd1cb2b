/*
 * Writes a position as a text board with its FEN, key and checking squares, then adds tablebase
 * results if the position qualifies. The caller's position is only read; probing works on a second
 * one rebuilt from the FEN.
 */
#include "uci/position_printout.h"

#include <iomanip>
#include <ostream>

#include "board/notation.h"
#include "syzygy/tbprobe.h"

// The tablebase lines probe a copy: probing plays moves on the position, and
// the printed one stays untouched.
void print_position(const Position& pos, std::ostream& out) {
  const char* separator = "\n +---+---+---+---+---+---+---+---+\n";
  out << separator;
  // Ranks run from 7 down to 0 so that White's first rank ends up at the bottom.
  for (int r = 7; r >= 0; --r) {
    for (int f = 0; f <= 7; ++f) out << " | " << PieceChars[pos.piece_on(make_square(f, r))];
    out << " |" << separator;
  }
  // The key is padded to 16 hexadecimal digits. Base, case and fill are then put back, or the
  // tablebase fields below would be padded with zeros.
  out << "\nFen: " << pos.fen() << "\nKey: " << std::hex << std::uppercase << std::setfill('0')
      << std::setw(16) << pos.key() << std::dec << std::nouppercase << std::setfill(' ')
      << "\nCheckers: ";
  for (Bitboard b = pos.checkers(); b;) out << square_to_text(pop_lsb(b)) << ' ';

  // Probes only with few enough pieces and no castling rights: if tb_largest_table is 5, a
  // six-piece position prints no tablebase lines.
  if (popcount(pos.pieces()) <= tb_largest_table && !pos.castling_rights()) {
    Position probe;
    PositionState state;
    probe.set_from_fen(pos.fen(), pos.chess960(), &state, pos.thread_hooks());
    ProbeState wdl_state, dtz_state;
    int wdl = tb_query_wdl(probe, &wdl_state);
    int dtz = tb_query_dtz(probe, &dtz_state);
    auto wdl_text = [](int v) {
      switch (v) {
        case -2: return "Loss";
        case -1: return "Blessed loss";
        case 0: return "Draw";
        case 1: return "Cursed win";
        case 2: return "Win";
        default: return "None";
      }
    };
    auto state_text = [](ProbeState s) {
      switch (s) {
        case ProbeFailed: return "Failed";
        case ProbeSuccess: return "Success";
        case ProbeOpponentSide: return "Probed opponent side";
        case ProbeZeroingBestMove: return "Best move zeroes DTZ";
        default: return "None";
      }
    };
    out << "\nTablebases WDL: " << std::setw(4) << wdl_text(wdl) << " (" << state_text(wdl_state)
        << ")"
        << "\nTablebases DTZ: " << std::setw(4) << dtz << " (" << state_text(dtz_state) << ")";
  }
}

/*
 * Turns a search value into the score part of a UCI line, in centipawns or in moves to mate.
 */
#include "uci/notation.h"

#include "board/piece_values.h"

std::string score_to_text(Value v) {
  if (v >= -31799 && v <= 31799) return "cp " + std::to_string(v * 100 / PawnValueEg);
  // 31997 gives (32001 - 31997) / 2, "mate 2"; -31998 gives -2 / 2, "mate -1".
  return "mate " + std::to_string(v > 0 ? (32001 - v) / 2 : (-32000 - v) / 2);
}

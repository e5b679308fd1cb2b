// The "genfens" command: opening positions for a data-generation workload.
//
//   genfens N seed S book <None|file.epd> [extra words] [quit]
//
// prints exactly N lines "info string genfens <FEN>" and nothing else that
// begins that way. Each opening comes from a random generator seeded by S:
// without a book, the start position (or a random Chess960 one) and a number
// of random legal moves; with a book, a random line of the EPD file. An
// opening that is over (no legal move, the fifty-move rule, too little
// material to mate) or that a short single-threaded search scores beyond the
// margin is drawn again. The extra words:
//   plies=N or a bare N  random moves to play (default 8, or 0 with a book)
//   margin=CP            the largest score kept, in centipawns (default 400)
//   chess960 (or frc)    start from a random one of the 960 start positions
//   dfrc                 the same, with an arrangement of its own for Black
// A bad N, seed, extra word or book prints one "info string Invalid genfens
// command: " line and no opening. When 1000 draws in a row give no opening
// (a book of decided positions, a margin of 0), one "info string No opening
// within the margin" line ends the command early.
#pragma once

#include <sstream>

// Runs the command on the words after "genfens". A "quit" ends the line;
// true when there was one, so that the caller ends the loop after it.
bool genfens_command(std::istringstream& words);

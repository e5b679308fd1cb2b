// Games written out in the PGN export format: the seven standard tags, the
// opening position, the time control and how the game ended, then the moves
// in standard algebraic notation with one comment per move.
#pragma once

#include <string>
#include <vector>

#include "tools/game_record.h"

struct PgnHeader {
  std::string event;
  std::string date;  // "YYYY.MM.DD"
  int round = 0;
  std::string white;
  std::string black;
  std::string time_control;  // "1+0.01"
  Verdict verdict;
};

const char* result_text(Outcome outcome);

// comments[i] follows move i when it is not empty.
std::string pgn_text(const PgnHeader& header, const GameRecord& game,
                     const std::vector<std::string>& comments);

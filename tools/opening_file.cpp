/*
 * Reads a file line by line, rebuilds a position from the first four fields and keeps it when it
 * passes the position check.
 */
#include "tools/opening_file.h"

#include <fstream>
#include <iostream>
#include <sstream>

#include "board/position.h"

std::vector<std::string> read_openings(const std::string& file) {
  std::vector<std::string> openings;
  std::ifstream in(file);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string fields[4];
    int count = 0;
    while (count < 4 && words >> fields[count]) ++count;
    if (count == 0 || fields[0][0] == '#') continue;
    // A line of fewer than four fields gives an empty text and is reported like a bad position.
    std::string fen =
        count == 4 ? fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " 0 1" : "";
    if (fen.empty() || !fen_error(fen, false).empty()) {
      std::cerr << file << ":" << number << ": not a playable position, skipped\n";
      continue;
    }
    openings.push_back(fen);
  }
  return openings;
}

// The training-data file: fixed-size records of positions with the search's
// score and the game's result, appended game by game.
//
// Layout of one record (32 bytes, little-endian):
//   offset  size  field
//        0     8  occupied  bit s set: a piece stands on square s (a1 = 0,
//                           b1 = 1, ..., h8 = 63)
//        8    16  pieces    one 4-bit piece code per set bit of occupied, in
//                           square order, the first in the low half of byte 8:
//                           1-6 white pawn, knight, bishop, rook, queen, king;
//                           9-14 the same for black; unused halves are 0
//       24     2  score     the search's score in centipawns (as "score cp"
//                           reports it) from the side to move's view, int16
//       26     1  result    the game's result for the side to move: 0 lost,
//                           1 drawn, 2 won
//       27     1  side      the side to move: 0 white, 1 black
//       28     4  game      the number of the game the position comes from
//                           (uint32), rising through the file
// A file is a bare sequence of records: no header, so that appending is the
// only write. A size that is not a multiple of 32 ends in a record cut short
// by a stopped writer; readers ignore that tail and writers cut it off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

struct TrainingRecord {
  uint64_t occupied;
  uint8_t pieces[16];
  int16_t score;
  uint8_t result;
  uint8_t side;
  uint32_t game;
};
static_assert(sizeof(TrainingRecord) == 32, "a training record is 32 bytes");
static_assert(offsetof(TrainingRecord, score) == 24 && offsetof(TrainingRecord, game) == 28,
              "the record's fields stand where the file format says");

enum : uint8_t { ResultLoss = 0, ResultDraw = 1, ResultWin = 2 };

// The board and side of the position, with the score (side to move's view);
// the result is filled in when the game ends.
TrainingRecord make_record(const Position& pos, int score_cp, uint32_t game);

// The placement and side of a record as FEN, without castling or en passant
// (which the record does not keep): "<placement> <w|b> - - 0 1".
std::string record_fen(const TrainingRecord& r);

// Sets the result of every record of one game from the winner (White,
// Black) or a draw (draw = true).
void set_game_result(std::vector<TrainingRecord>& records, bool draw, Color winner);

// An open training file for appending whole games.
struct TrainingFile {
  TrainingFile() = default;
  TrainingFile(const TrainingFile&) = delete;
  TrainingFile& operator=(const TrainingFile&) = delete;
  ~TrainingFile();

  // Opens or creates the file; cuts a record cut short at its end. records
  // is the number of whole records, and next_game one past the last record's
  // game (0 for an empty file). False with the reason in error.
  bool open(const std::string& path, std::string& error);
  // Appends the records and flushes them to the file; false on a write error.
  bool append(const std::vector<TrainingRecord>& records);

  std::FILE* file = nullptr;
  uint64_t records = 0;
  uint32_t next_game = 0;
};

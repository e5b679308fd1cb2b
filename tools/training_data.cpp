/*
 * Packs chess positions into fixed-size records, renders a record back as FEN and appends batches
 * to a file on disk. A record starts out marked as a draw, and set_game_result overwrites that
 * once the game's outcome is known. TrainingFile::open has to succeed before append, which writes
 * through the handle it leaves behind.
 */
#include "tools/training_data.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

TrainingRecord make_record(const Position& pos, int score_cp, uint32_t game) {
  TrainingRecord r{};
  r.occupied = pos.pieces();
  int index = 0;
  // Clearing the lowest set bit visits squares in ascending order, the order record_fen relies on
  // to unpack. Piece 2 lands in the low half of pieces[1], piece 3 in its high half.
  for (Bitboard b = r.occupied; b; b &= b - 1, ++index) {
    Square s = static_cast<Square>(__builtin_ctzll(b));
    r.pieces[index / 2] |= static_cast<uint8_t>(pos.piece_on(s) << (4 * (index % 2)));
  }
  // Clamped before narrowing: 40000 would otherwise wrap to -25536.
  r.score = static_cast<int16_t>(std::clamp(score_cp, -32000, 32000));
  r.result = ResultDraw;
  r.side = static_cast<uint8_t>(pos.side_to_move());
  r.game = game;
  return r;
}

std::string record_fen(const TrainingRecord& r) {
  int board[64] = {};
  int index = 0;
  // The index limit keeps a record with more than 32 occupied bits from reading past pieces.
  for (uint64_t b = r.occupied; b && index < 32; b &= b - 1, ++index)
    board[__builtin_ctzll(b)] = (r.pieces[index / 2] >> (4 * (index % 2))) & 15;
  std::string fen;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int pc = board[8 * rank + file];
      // Codes 0, 7, 8 and 15 count as empty squares.
      char letter = pc >= 1 && pc <= 14 ? " PNBRQK  pnbrqk"[pc] : ' ';
      if (letter == ' ') {
        ++empty;
        continue;
      }
      if (empty) fen += static_cast<char>('0' + empty);
      empty = 0;
      fen += letter;
    }
    if (empty) fen += static_cast<char>('0' + empty);
    if (rank) fen += '/';
  }
  return fen + (r.side ? " b" : " w") + " - - 0 1";
}

void set_game_result(std::vector<TrainingRecord>& records, bool draw, Color winner) {
  for (TrainingRecord& r : records)
    r.result = draw ? ResultDraw : r.side == winner ? ResultWin : ResultLoss;
}

TrainingFile::~TrainingFile() {
  if (file) std::fclose(file);
}

bool TrainingFile::open(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    error = path + " is not a regular file";
    return false;
  }
  ec.clear();  // a file that does not exist yet is made below
  uint64_t size = fs::exists(status) ? fs::file_size(path, ec) : 0;
  if (ec) {
    error = path + ": " + ec.message();
    return false;
  }
  // A stopped writer can leave part of a record; the game it belonged to is
  // played again.
  if (size % sizeof(TrainingRecord)) {
    // A size of 100 is cut to 96; the division below yields 3 records either way.
    fs::resize_file(path, size - size % sizeof(TrainingRecord), ec);
    if (ec) {
      error = path + ": cannot cut the partial record at its end: " + ec.message();
      return false;
    }
  }
  file = std::fopen(path.c_str(), "ab+");
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  records = size / sizeof(TrainingRecord);
  next_game = 0;
  if (records) {
    TrainingRecord last;
    if (std::fseek(file, static_cast<long>((records - 1) * sizeof last), SEEK_SET) != 0 ||
        std::fread(&last, sizeof last, 1, file) != 1) {
      error = path + ": cannot read its last record";
      return false;
    }
    next_game = last.game + 1;
  }
  // C streams need a reposition between reading and writing.
  std::fseek(file, 0, SEEK_END);
  return true;
}

bool TrainingFile::append(const std::vector<TrainingRecord>& batch) {
  if (batch.empty()) return true;
  if (std::fwrite(batch.data(), sizeof(TrainingRecord), batch.size(), file) != batch.size() ||
      std::fflush(file) != 0)
    return false;
  // Counted only after both write and flush succeed.
  records += batch.size();
  return true;
}

// Training data from games in PGN, such as the games that OpenBench's data
// generation workloads upload: every game is replayed, and each quiet
// position with the score the moving engine reported for it is appended to
// the training file (tools/training_data.h has the format) with the game's
// result.
//
//   pgn2data -out FILE [-quiet] PGN...
//
// Each PGN may be plain text, gzip or bzip2 (told by its first bytes). The
// score of a position is the comment after the move played from it, in the
// form OpenBench writes: "+0.35/12" or "-M5/20" (pawns or moves to mate,
// then the depth), optionally followed by more ("+0.35/12 0.123s, n=5012,
// sd=14, line=..."); "book" and "unknown" carry no score. A score is the
// mover's view of the position it moved from, so it is the side to move's
// score of that position, the view the file keeps. As in the self-play data,
// a position is kept only when its side to move is not in check, the move
// played (the engine's best) neither captures nor promotes, and the score is
// not a mate; positions without a score are left out. The result comes from
// the Result tag, the start from the FEN tag (the start position without
// one); a Variant tag naming Chess960 replays the game as such.
//
// Games are numbered on from the file's last game and written one by one, so
// a run that is stopped keeps every game it wrote. A damaged game (text that
// is not PGN, an illegal move, a bad FEN, no result) is counted and skipped.
//
// Exit status: 0 when every file was read to its end, 1 when the run could
// not start, a file could not be read to its end, or a write failed.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "board/piece_values.h"
#include "platform/clock.h"
#include "tools/compressed_file.h"
#include "tools/game_record.h"
#include "tools/pgn_reader.h"
#include "tools/training_data.h"
#include "uci/startup.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

std::atomic<bool> stop_requested{false};

extern "C" void request_stop(int) { stop_requested = true; }

// The reported score of a move's comment.
struct MoveScore {
  bool present = false;
  bool mate = false;
  int cp = 0;
};

// "+0.35/12 ...", "-M5/20 ...", "0.00/1"; anything else carries no score.
MoveScore read_move_score(const std::string& comment) {
  MoveScore s;
  size_t i = comment.find_first_not_of(' ');
  if (i == std::string::npos) return s;
  size_t end = comment.find_first_of(" /,", i);
  std::string word = comment.substr(i, end == std::string::npos ? std::string::npos : end - i);
  // Only "/depth" or the end of the comment may follow the score itself.
  if (end != std::string::npos && comment[end] != '/') return s;
  size_t digits = word[0] == '+' || word[0] == '-' ? 1 : 0;
  bool negative = word[0] == '-';
  if (digits < word.size() && word[digits] == 'M') {
    s.mate = true;
    ++digits;
  }
  if (digits >= word.size()) return s;
  char* stop = nullptr;
  double value = std::strtod(word.c_str() + digits, &stop);
  if (*stop || !std::isdigit(static_cast<unsigned char>(word[digits])) || !std::isfinite(value))
    return s;
  s.present = true;
  value = std::min(value * 100.0, 32000.0);
  s.cp = static_cast<int>(std::lround(negative ? -value : value));
  return s;
}

bool names_chess960(std::string variant) {
  for (char& c : variant) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return variant.find("960") != std::string::npos || variant.find("fischer") != std::string::npos ||
         variant == "frc";
}

struct Counts {
  uint64_t games = 0;      // read
  uint64_t converted = 0;  // with at least one position written
  uint64_t damaged = 0;
  uint64_t positions = 0;  // written
};

// The positions of one game, or false with the reason it is damaged.
bool convert_game(const PgnGame& pgn, uint32_t number, std::vector<TrainingRecord>& records,
                  std::string& reason) {
  records.clear();
  if (!pgn.damage.empty()) {
    reason = pgn.damage;
    return false;
  }
  std::string result = pgn.tag("Result");
  if (result.empty()) result = pgn.termination;
  if (result != "1-0" && result != "0-1" && result != "1/2-1/2") {
    reason = "no result";
    return false;
  }
  if (pgn.termination != "*" && pgn.termination != result) {
    reason = "the Result tag and the end of the moves disagree";
    return false;
  }
  std::string fen = pgn.tag("FEN");
  GameRecord game;
  if (!game.start(fen.empty() ? StartFen : fen, names_chess960(pgn.tag("Variant")))) {
    reason = "the FEN tag is not a playable position";
    return false;
  }
  for (size_t i = 0; i < pgn.moves.size(); ++i) {
    Move m = move_from_san(game.pos, pgn.moves[i].san);
    if (m == NoMove) {
      reason = "move " + std::to_string(i + 1) + " (" + pgn.moves[i].san +
               ") names no legal move, or more than one";
      return false;
    }
    MoveScore score = read_move_score(pgn.moves[i].comment);
    const Position& pos = game.pos;
    if (score.present && !score.mate && !pos.checkers() && !pos.is_capture_or_promotion(m))
      records.push_back(make_record(pos, score.cp, number));
    game.play(m);
  }
  set_game_result(records, result == "1/2-1/2", result == "1-0" ? White : Black);
  return true;
}

void print_progress(const std::string& path, const Counts& c, bool last) {
  std::fprintf(stderr, "%s: games %llu, converted %llu, damaged %llu, positions %llu%s",
               path.c_str(), static_cast<unsigned long long>(c.games),
               static_cast<unsigned long long>(c.converted),
               static_cast<unsigned long long>(c.damaged),
               static_cast<unsigned long long>(c.positions), last ? "\n" : "\r");
  std::fflush(stderr);
}

// Converts one PGN file; false when it could not be read to its end or the
// training file refused a write (then write_failed is set).
bool convert_file(const std::string& path, TrainingFile& out, bool quiet, Counts& total,
                  bool& write_failed) {
  CompressedFile input;
  std::string error;
  if (!input.open(path, error)) {
    std::cerr << "pgn2data: " << error << "\n";
    return false;
  }
  PgnReader reader(input);
  Counts counts;
  PgnGame pgn;
  std::vector<TrainingRecord> records;
  int64_t last_report = now_ms();
  while (!stop_requested && reader.next(pgn)) {
    ++counts.games;
    std::string reason;
    if (!convert_game(pgn, out.next_game, records, reason)) {
      ++counts.damaged;
      if (!quiet)
        std::fprintf(stderr, "%s: game %llu skipped: %s\n", path.c_str(),
                     static_cast<unsigned long long>(counts.games), reason.c_str());
    } else if (!records.empty()) {
      if (!out.append(records)) {
        write_failed = true;
        break;
      }
      ++out.next_game;
      ++counts.converted;
      counts.positions += records.size();
    }
    if (!quiet && now_ms() - last_report >= 1000) {
      print_progress(path, counts, false);
      last_report = now_ms();
    }
  }
  if (!quiet) print_progress(path, counts, true);
  total.games += counts.games;
  total.converted += counts.converted;
  total.damaged += counts.damaged;
  total.positions += counts.positions;
  if (!reader.error().empty()) {
    std::cerr << "pgn2data: " << path << " (" << compression_name(input.kind)
              << "): " << reader.error() << " after " << reader.position()
              << " bytes of text; the games before it are kept\n";
    return false;
  }
  return !write_failed;
}

void usage() { std::cerr << "usage: pgn2data -out FILE [-quiet] PGN...\n"; }

}  // namespace

int main(int argc, char** argv) {
  signal(SIGINT, request_stop);
  signal(SIGTERM, request_stop);
  set_default_piece_values();
  init_tables();

  std::string out_path;
  bool quiet = false;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-out" && i + 1 < argc) {
      out_path = argv[++i];
    } else if (arg == "-quiet") {
      quiet = true;
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "pgn2data: unknown flag " << arg << "\n";
      usage();
      return 1;
    } else {
      inputs.push_back(arg);
    }
  }
  if (out_path.empty() || inputs.empty()) {
    std::cerr << "pgn2data: " << (out_path.empty() ? "-out FILE" : "a PGN file") << " is needed\n";
    usage();
    return 1;
  }

  TrainingFile out;
  std::string error;
  if (!out.open(out_path, error)) {
    std::cerr << "pgn2data: " << error << "\n";
    return 1;
  }
  if (!quiet && out.records)
    std::cerr << "pgn2data: " << out_path << " has " << out.records
              << " positions; going on from game " << out.next_game << "\n";

  Counts total;
  bool all_read = true, write_failed = false;
  for (const std::string& path : inputs) {
    if (stop_requested || write_failed) break;
    all_read = convert_file(path, out, quiet, total, write_failed) && all_read;
  }
  if (write_failed) std::cerr << "pgn2data: " << out_path << ": write failed\n";
  if (!quiet)
    std::fprintf(stderr, "pgn2data: %llu games, %llu converted, %llu damaged, %llu positions%s\n",
                 static_cast<unsigned long long>(total.games),
                 static_cast<unsigned long long>(total.converted),
                 static_cast<unsigned long long>(total.damaged),
                 static_cast<unsigned long long>(total.positions),
                 stop_requested ? " (stopped)" : "");
  return all_read && !write_failed ? 0 : 1;
}

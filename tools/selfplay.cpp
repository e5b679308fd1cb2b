// Engine-vs-engine games over UCI: two programs play every opening of a file
// twice, colours reversed, on a clock the runner keeps. The rules end the
// games; faults (crashes, illegal moves, missing answers, losses on time) are
// counted per engine and written out with the engine's transcript.
//
//   selfplay -engine1 PATH -engine2 PATH [-name1 N] [-name2 N]
//            [-option NAME=VALUE] [-option1 NAME=VALUE] [-option2 NAME=VALUE]
//            [-openings FILE] [-games N] [-tc BASE+INC] [-concurrency N]
//            [-pgn FILE] [-faults FILE] [-grace MS] [-quiet]
//
// Exit status: 0 when no fault happened, 2 when some did, 1 when the run could
// not be set up.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "board/movegen.h"
#include "board/notation.h"
#include "board/piece_values.h"
#include "tools/command_line.h"
#include "tools/engine_process.h"
#include "tools/game_record.h"
#include "tools/opening_file.h"
#include "tools/pgn.h"
#include "uci/startup.h"

#ifndef TOLMARIN_DATA_DIR
// This path is relative, so the default openings are then found from the working directory.
#define TOLMARIN_DATA_DIR "tests/data"
#endif

namespace {

// All three are milliseconds. The wait for "readyok" is the longest because an engine may still be
// applying its options, such as a large hash table, before it answers.
constexpr int UciTimeout = 10000;
constexpr int ReadyTimeout = 30000;
constexpr int QuitTimeout = 3000;

// FaultKinds is the number of kinds. The order indexes FaultNames as well as both tables in
// forfeit(), so a new kind needs an entry at the same place in each.
enum Fault { Crash, Illegal, NoBestmove, TimeLoss, Stall, FaultKinds };
constexpr const char* FaultNames[FaultKinds] = {"crashes", "illegal moves", "missing bestmove",
                                                "losses on time", "no uciok/readyok"};

struct EngineSpec {
  std::string path;
  std::string name;
  // Sent in this order, so of two settings with the same name the engine receives the later one
  // last.
  std::vector<std::pair<std::string, std::string>> options;
};

struct Settings {
  EngineSpec engines[2];
  std::string openings_file = std::string(TOLMARIN_DATA_DIR) + "/openings/selfplay.epd";
  // 0 stands for two games per opening; main() fills it in once the openings are read.
  int games = 0;
  int64_t base_ms = 1000;
  int64_t inc_ms = 10;
  std::string tc_text = "1+0.01";
  int concurrency = 1;
  std::string pgn_file = "selfplay.pgn";
  std::string fault_file;
  // Extends only the wait for an answer. A move that comes after the clock ran out but within the
  // grace still loses on time.
  int64_t grace_ms = 5000;
  bool quiet = false;
};

struct Tally {
  int wins = 0, draws = 0, losses = 0;
  int faults[FaultKinds] = {};
};

// An engine process that a worker keeps from game to game. new_game() starts it when it is not
// running.
struct Player {
  const EngineSpec* spec = nullptr;
  EngineProcess proc;
};

// What went wrong with one engine, for the summary and the fault file.
struct FaultReport {
  // The default serves a failed send: send_line() is not given the report, so a fresh one then
  // stands as a crash.
  Fault kind = Crash;
  std::string what;
  std::string transcript;
  std::string position;  // FEN of the position the engine was asked to play
};

// Shared by the worker threads, under the mutex.
struct Match {
  const Settings* settings = nullptr;
  std::vector<std::string> openings;
  // Taken without the mutex: the atomic increment hands each index to one worker.
  std::atomic<int> next_game{0};
  std::mutex mutex;
  // Indexed by engine as in Settings, not by colour.
  Tally tally[2];
  std::map<std::string, int> endings;
  int finished = 0;
  std::ofstream pgn;
  std::ofstream faults;
  std::string date;
};

// ---------------------------------------------------------------------------
// Command line and input files.

bool parse_seconds(const std::string& text, int64_t& ms) {
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  // Written as !(seconds >= 0) so that NaN is refused too. The upper bound also keeps infinity and
  // huge values away from the rounding. "0.01" gives 10 ms.
  if (end == text.c_str() || *end || !(seconds >= 0) || seconds > 1e6) return false;
  ms = std::llround(seconds * 1000);
  return true;
}

bool parse_time_control(const std::string& text, Settings& s) {
  size_t plus = text.find('+');
  // Without a plus sign, substr() takes the whole text as the base: "5" gives 5000 ms and no
  // increment, "1+0.01" gives 1000 ms and 10 ms.
  std::string base = text.substr(0, plus),
              inc = plus == std::string::npos ? "0" : text.substr(plus + 1);
  if (!parse_seconds(base, s.base_ms) || !parse_seconds(inc, s.inc_ms) || s.base_ms <= 0)
    return false;
  s.tc_text = text;
  return true;
}

bool parse_int(const std::string& text, int low, int high, int& value) {
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  // A number too large for a long comes back from strtol as the largest or smallest long, which
  // the range check then refuses.
  if (end == text.c_str() || *end || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

bool parse_option(const std::string& text, std::vector<std::pair<std::string, std::string>>& to) {
  // The first '=' splits the text, so a value may hold further ones or be empty, while an empty
  // name is refused.
  size_t eq = text.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  to.emplace_back(text.substr(0, eq), text.substr(eq + 1));
  return true;
}

void usage() {
  std::cerr << "usage: selfplay -engine1 PATH -engine2 PATH [-name1 NAME] [-name2 NAME]\n"
               "                [-option NAME=VALUE] [-option1 NAME=VALUE] [-option2 NAME=VALUE]\n"
               "                [-openings FILE] [-games N] [-tc BASE+INC (seconds)]\n"
               "                [-concurrency N] [-pgn FILE] [-faults FILE] [-grace MS] [-quiet]\n";
}

bool parse_command_line(int argc, char** argv, Settings& s) {
  std::vector<std::pair<std::string, std::string>> both;
  auto use = [&s, &both](const std::string& flag, const std::string& value) {
    // Stays true for flags that take their text as it comes; only the parsed ones can turn it
    // false and so give BadValue.
    bool ok = true;
    int grace = 0;
    if (flag == "-quiet")
      s.quiet = true;
    else if (flag == "-engine1")
      s.engines[0].path = value;
    else if (flag == "-engine2")
      s.engines[1].path = value;
    else if (flag == "-name1")
      s.engines[0].name = value;
    else if (flag == "-name2")
      s.engines[1].name = value;
    else if (flag == "-option")
      ok = parse_option(value, both);
    else if (flag == "-option1")
      ok = parse_option(value, s.engines[0].options);
    else if (flag == "-option2")
      ok = parse_option(value, s.engines[1].options);
    else if (flag == "-openings")
      s.openings_file = value;
    else if (flag == "-games")
      ok = parse_int(value, 1, 1000000, s.games);
    else if (flag == "-tc")
      ok = parse_time_control(value, s);
    else if (flag == "-concurrency")
      ok = parse_int(value, 1, 256, s.concurrency);
    else if (flag == "-pgn")
      s.pgn_file = value;
    else if (flag == "-faults")
      s.fault_file = value;
    else if (flag == "-grace")
      ok = parse_int(value, 0, 3600000, grace) && (s.grace_ms = grace, true);
    else
      return FlagUse::Unknown;
    return ok ? FlagUse::Taken : FlagUse::BadValue;
  };
  if (!read_flags(argc, argv, "", {"-quiet"}, use)) return false;
  if (s.engines[0].path.empty() || s.engines[1].path.empty()) return false;
  // Options for both go first, so an engine's own setting wins.
  for (EngineSpec& e : s.engines) e.options.insert(e.options.begin(), both.begin(), both.end());
  // Has to wait until all flags are read, because -pgn may come last. "selfplay.pgn" gives
  // "selfplay.pgn.faults".
  if (s.fault_file.empty()) s.fault_file = s.pgn_file + ".faults";
  return true;
}

std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm parts{};
  // UTC, so the date does not depend on the machine's time zone.
  gmtime_r(&t, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y.%m.%d", &parts);
  return text;
}

std::string lower(std::string s) {
  // tolower() is undefined for negative values other than EOF, which a plain char can hold, hence
  // the cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// ---------------------------------------------------------------------------
// Talking to the engines.

// Reads until a line equal to the word; every line before it goes to the
// visitor. False (with the fault) when the engine dies or stays silent.
template <typename Visitor>
bool wait_for(Player& p, const std::string& word, int timeout, FaultReport& fault, Visitor visit) {
  // One deadline covers the whole wait, so an engine that keeps sending other lines cannot stretch
  // it.
  int64_t deadline = now_ms() + timeout;
  std::string line;
  for (;;) {
    ReadStatus status = read_line(p.proc, line, deadline);
    if (status == ReadStatus::Line) {
      if (trim(line) == word) return true;
      visit(line);
      continue;
    }
    fault.kind = status == ReadStatus::Closed ? Crash : Stall;
    fault.what = status == ReadStatus::Closed
                     ? "died while the runner waited for " + word
                     : "no " + word + " within " + std::to_string(timeout) + " ms";
    return false;
  }
}

bool wait_for(Player& p, const std::string& word, int timeout, FaultReport& fault) {
  return wait_for(p, word, timeout, fault, [](const std::string&) {});
}

// Completes the report and kills the engine, so that the next new_game() can start a fresh one.
// For a crash, how the process ended is taken from finish_engine() before the kill and appended to
// the text.
void end_with_fault(Player& p, FaultReport& fault) {
  if (fault.kind == Crash && engine_running(p.proc)) {
    bool clean;
    fault.what += " (" + finish_engine(p.proc, 1000, clean) + ")";
  }
  fault.transcript = transcript_text(p.proc);
  kill_engine(p.proc);
}

// Starts the engine, checks the options it is given against the ones it
// lists and sets them. The engine's "id name" goes to id_name.
bool start_player(Player& p, FaultReport& fault, std::string* id_name = nullptr) {
  std::string error;
  if (!start_engine(p.proc, p.spec->path, error)) {
    fault = {Crash, error, "", ""};
    return false;
  }
  // Kept in lower case, and compared that way below, because UCI option names are not
  // case-sensitive.
  std::vector<std::string> names;
  bool ok = send_line(p.proc, "uci") &&
            wait_for(p, "uciok", UciTimeout, fault, [&](const std::string& line) {
              if (line.rfind("id name ", 0) == 0 && id_name) *id_name = trim(line.substr(8));
              // The name runs up to " type " and may hold spaces: "option name Move Overhead type
              // spin" has it at 25, so 13 characters from position 12 give "Move Overhead".
              size_t type = line.find(" type ");
              if (line.rfind("option name ", 0) == 0 && type != std::string::npos)
                names.push_back(lower(line.substr(12, type - 12)));
            });
  if (!ok) {
    end_with_fault(p, fault);
    return false;
  }
  for (const auto& [name, value] : p.spec->options) {
    // UCI defines no reply to "setoption", so a misspelt name would otherwise go unnoticed for the
    // whole match.
    if (std::find(names.begin(), names.end(), lower(name)) == names.end()) {
      fault = {Stall, p.spec->path + " has no option \"" + name + "\"", "", ""};
      kill_engine(p.proc);
      return false;
    }
    // The result is not looked at: an engine that died here is noticed by the "isready" exchange
    // that follows.
    send_line(p.proc, "setoption name " + name + " value " + value);
  }
  // Waiting for "readyok" lets the engine finish applying its options before any clock runs.
  if (!send_line(p.proc, "isready") || !wait_for(p, "readyok", ReadyTimeout, fault)) {
    end_with_fault(p, fault);
    return false;
  }
  return true;
}

bool new_game(Player& p, FaultReport& fault) {
  if (!engine_running(p.proc) && !start_player(p, fault)) return false;
  // Cleared after a possible restart, so a transcript in a fault report covers this game and not
  // the start or earlier games.
  p.proc.transcript.clear();
  // The answer shows that the engine has dealt with "ucinewgame", so that work is not charged to
  // its first move.
  if (send_line(p.proc, "ucinewgame") && send_line(p.proc, "isready") &&
      wait_for(p, "readyok", ReadyTimeout, fault))
    return true;
  end_with_fault(p, fault);
  return false;
}

// Ends the engine with "quit"; a non-zero exit or a hang is a crash.
bool quit_player(Player& p, FaultReport& fault) {
  // Only a running engine is asked to quit; one that is already down adds no fault here.
  if (!engine_running(p.proc)) return true;
  p.proc.transcript.clear();
  send_line(p.proc, "quit");
  bool clean;
  std::string how = finish_engine(p.proc, QuitTimeout, clean);
  if (clean) return true;
  fault = {Crash, "after quit: " + how, transcript_text(p.proc), ""};
  return false;
}

// ---------------------------------------------------------------------------
// One game.

struct SearchInfo {
  std::string score;
  std::string depth;
};

// Keeps the depth and score of the last info line that has a score.
void read_info(const std::string& line, SearchInfo& info) {
  std::istringstream words(line);
  std::string word, depth, score;
  while (words >> word) {
    if (word == "depth") words >> depth;
    if (word == "score") {
      std::string kind, value;
      words >> kind >> value;
      // "cp 35" becomes "+0.35", "cp -120" becomes "-1.20", "mate 5" becomes "+M5" and "mate -3"
      // becomes "-M3". Other kinds leave the score empty.
      if (kind == "cp") {
        char text[32];
        std::snprintf(text, sizeof text, "%+.2f", std::atoi(value.c_str()) / 100.0);
        score = text;
      } else if (kind == "mate") {
        score = value[0] == '-' ? "-M" + value.substr(1) : "+M" + value;
      }
    }
  }
  // Score and depth are replaced together, so they come from the same line. A line without a
  // score, such as one with only "currmove", leaves the earlier pair alone.
  if (!score.empty()) info = {score, depth};
}

std::string move_comment(const SearchInfo& info, int64_t elapsed) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fs", elapsed / 1000.0);
  // With a score the comment reads like "+0.35/12 0.123s", the form that pgn2data takes a score
  // from. The time alone, "0.123s", does not pass there as a score because of its last letter.
  if (info.score.empty()) return text;
  return info.score + "/" + info.depth + " " + text;
}

// How a game ended. When the rules decided it, faulty stays -1 and finish_game() does not look at
// fault.
struct GameOutcome {
  Verdict verdict;
  int faulty = -1;  // the colour at fault
  FaultReport fault;
};

const char* colour_name(Color c) { return c == White ? "White" : "Black"; }

Outcome win_for(Color c) { return c == White ? Outcome::WhiteWins : Outcome::BlackWins; }

// Gives the game to the other side, c ^ 1. The kind passed in replaces the one in the report. The
// report is taken by value because why may refer to the caller's fault.what: moving from the copy
// leaves that text whole.
GameOutcome forfeit(Color c, Fault kind, const std::string& why, FaultReport fault) {
  static const char* kinds[FaultKinds] = {"crash", "illegal move", "no bestmove", "loss on time",
                                          "no answer"};
  static const char* tags[FaultKinds] = {"abandoned", "rules infraction", "time forfeit",
                                         "time forfeit", "abandoned"};
  fault.kind = kind;
  GameOutcome out;
  out.verdict = {win_for(c ^ 1), kinds[kind], std::string(colour_name(c)) + " " + why, tags[kind]};
  out.faulty = c;
  out.fault = std::move(fault);
  return out;
}

// Plays the game from the record's opening to its end. players[c] plays
// colour c.
GameOutcome play_game(const Settings& s, GameRecord& game, Player* players[2],
                      std::vector<std::string>& comments) {
  // Both clocks start at the base time, and the increment is added after each move, not before the
  // first.
  int64_t clock[2] = {s.base_ms, s.base_ms};
  // Each move is appended with a space before it, as in " e2e4 e7e5", so the list can directly
  // follow the word "moves".
  std::string moves;
  for (;;) {
    Color us = game.pos.side_to_move();
    Player& p = *players[us];
    std::string go = "go wtime " + std::to_string(clock[White]) + " btime " +
                     std::to_string(clock[Black]) + " winc " + std::to_string(s.inc_ms) + " binc " +
                     std::to_string(s.inc_ms);
    FaultReport fault;
    fault.position = game.pos.fen();
    // The opening and the whole move list are sent each time, so the engine can see earlier
    // positions and recognise repetitions.
    if (!send_line(p.proc,
                   "position fen " + game.start_fen + (moves.empty() ? "" : " moves" + moves)) ||
        !send_line(p.proc, go)) {
      fault.what = "does not take input";
      end_with_fault(p, fault);
      return forfeit(us, Crash, "engine crashed: " + fault.what, fault);
    }

    // Taken after both lines are sent, so the time spent on building and writing them is not
    // charged to the engine.
    int64_t start = now_ms();
    // With 1000 ms on the clock and 5000 ms of grace the wait lasts 6000 ms. Reading a late answer
    // also takes it out of the pipe, where the next game would otherwise find it.
    int64_t deadline = start + clock[us] + s.grace_ms;
    SearchInfo info;
    std::string line;
    ReadStatus status;
    while ((status = read_line(p.proc, line, deadline)) == ReadStatus::Line) {
      if (line.rfind("bestmove", 0) == 0) break;
      if (line.rfind("info ", 0) == 0) read_info(line, info);
    }
    // Measured before the move is parsed, so the runner's own work on it costs the engine nothing.
    int64_t elapsed = now_ms() - start;
    if (status != ReadStatus::Line) {
      bool crashed = status == ReadStatus::Closed;
      fault.what = crashed ? "engine crashed during its search"
                           : "sends no bestmove within " + std::to_string(s.grace_ms) +
                                 " ms after its clock ran out";
      end_with_fault(p, fault);
      return forfeit(us, crashed ? Crash : NoBestmove, fault.what, fault);
    }

    std::istringstream words(line);
    std::string word, text;
    words >> word >> text;
    // The loop above only checked how the line starts, so the first word is compared whole here. A
    // missing move leaves the text empty.
    Move m = word == "bestmove" ? move_from_text(game.pos, text) : NoMove;
    if (m == NoMove) {
      fault.what = "plays an illegal move: \"" + line + "\"";
      // The engine has answered and is not killed, so it can play the next game; only its
      // transcript is copied.
      fault.transcript = transcript_text(p.proc);
      return forfeit(us, Illegal, fault.what, fault);
    }
    // Legality comes first, so an illegal move that is also late counts as illegal. Using exactly
    // the time left is still in time.
    if (elapsed > clock[us]) {
      fault.what =
          "loses on time: " + std::to_string(elapsed) + " ms used of " + std::to_string(clock[us]);
      fault.transcript = transcript_text(p.proc);
      GameOutcome out = forfeit(us, TimeLoss, fault.what, fault);
      // A side that has only its king left cannot win on time.
      if (has_bare_king(game.pos, us ^ 1)) out.verdict.outcome = Outcome::Draw;
      return out;
    }
    // A clock of 1000 ms with 200 ms used and a 10 ms increment becomes 810 ms. Since elapsed is
    // at most the clock here, the result never falls below the increment.
    clock[us] += s.inc_ms - elapsed;

    game.play(m);
    moves += " " + game.uci_moves.back();
    // Exactly one entry per move played, even without a score, because pgn_text() matches comments
    // to moves by index.
    comments.push_back(move_comment(info, elapsed));
    Verdict verdict = game.judge();
    if (verdict.outcome != Outcome::None) return {verdict, -1, {}};
  }
}

// ---------------------------------------------------------------------------
// The match.

void record_fault(Match& match, int engine, const FaultReport& fault,
                  const std::string& game_text) {
  // The caller must hold match.mutex: the tally and the fault stream are shared. An empty
  // game_text means the fault belongs to no game, as when an engine fails on quitting.
  match.tally[engine].faults[fault.kind]++;
  match.faults << "==== " << match.settings->engines[engine].name << ": " << FaultNames[fault.kind]
               << ": " << fault.what << "\n";
  if (!fault.position.empty()) match.faults << "Position: " << fault.position << "\n";
  if (!game_text.empty()) match.faults << game_text;
  match.faults << "---- transcript of " << match.settings->engines[engine].name << "\n"
               << fault.transcript << "\n";
  // Written out at once, so the report survives if the run is stopped.
  match.faults.flush();
}

void print_progress(Match& match, int round, const PgnHeader& header, size_t plies) {
  // Runs under the caller's lock, which keeps the tally and the count consistent and the lines of
  // different workers apart. The score is wins, losses and draws from the first engine's side.
  const Settings& s = *match.settings;
  const Tally& t = match.tally[0];
  std::cout << "Game " << round << " (" << header.white << " vs " << header.black
            << "): " << result_text(header.verdict.outcome) << " {" << header.verdict.reason << "} "
            << plies << " plies; score of " << s.engines[0].name << ": " << t.wins << " - "
            << t.losses << " - " << t.draws << "  [" << match.finished << "/" << s.games << "]"
            << std::endl;
}

void finish_game(Match& match, int index, Player* engines, Player* players[2],
                 const GameRecord& game, const std::vector<std::string>& comments,
                 const GameOutcome& outcome) {
  const Settings& s = *match.settings;
  // The pointers tell who had White, since players is ordered by colour and engines by program.
  int white_engine = players[White] == &engines[0] ? 0 : 1;
  PgnHeader header{"Tolmarin selfplay",
                   match.date,
                   index + 1,
                   s.engines[white_engine].name,
                   s.engines[white_engine ^ 1].name,
                   s.tc_text,
                   outcome.verdict};
  // Built before the lock is taken, so other workers wait only while the shared data changes.
  std::string text = pgn_text(header, game, comments);

  std::lock_guard<std::mutex> lock(match.mutex);
  match.pgn << text;
  match.pgn.flush();
  // Each game goes into both tallies. If the first engine has Black and Black wins, side White
  // adds a loss to the second engine and side Black a win to the first.
  for (int side = White; side <= Black; ++side) {
    Tally& t = match.tally[side == White ? white_engine : white_engine ^ 1];
    Outcome o = outcome.verdict.outcome;
    if (o == Outcome::Draw)
      t.draws++;
    else if (o == win_for(side))
      t.wins++;
    else
      t.losses++;
  }
  if (outcome.faulty >= 0)
    record_fault(match, outcome.faulty == White ? white_engine : white_engine ^ 1, outcome.fault,
                 text);
  match.endings[outcome.verdict.kind]++;
  match.finished++;
  if (!s.quiet) print_progress(match, index + 1, header, game.san_moves.size());
}

// The loop of one worker thread. It has its own two engine processes, takes game indexes until
// none are left, and shares only the match with the others.
void run_games(Match& match) {
  const Settings& s = *match.settings;
  Player engines[2];
  engines[0].spec = &s.engines[0];
  engines[1].spec = &s.engines[1];

  int index;
  while ((index = match.next_game++) < s.games) {
    // Games 0 and 1 share opening 0, games 2 and 3 opening 1; with three openings game 6 returns
    // to opening 0. On even indexes the first engine has White, on odd ones the second.
    const std::string& opening = match.openings[(index / 2) % match.openings.size()];
    Player* players[2] = {&engines[index % 2], &engines[(index + 1) % 2]};
    GameRecord game;
    // The text already passed the position check in read_openings().
    game.start(opening);
    std::vector<std::string> comments;
    GameOutcome outcome;

    // An engine that cannot start a game forfeits it.
    bool ready = true;
    // Stops at the first engine that fails, so the game has one side at fault; White is asked
    // first.
    for (Color c = White; c <= Black && ready; ++c) {
      FaultReport fault;
      if (!new_game(*players[c], fault)) {
        Fault kind = fault.kind;
        outcome = forfeit(c, kind, "engine fails to start the game: " + fault.what, fault);
        ready = false;
      }
    }
    // An opening may already be decided (mate, stalemate, dead material).
    Verdict before = game.judge();
    // A forfeit goes before the verdict on the opening: if an engine failed to start, its outcome
    // stands.
    if (ready && before.outcome != Outcome::None)
      outcome.verdict = before;
    else if (ready)
      outcome = play_game(s, game, players, comments);
    finish_game(match, index, engines, players, game, comments, outcome);
  }

  // A fault on quitting is counted for the engine but changes no result, since the games are
  // already recorded.
  for (int i = 0; i < 2; ++i) {
    FaultReport fault;
    if (!quit_player(engines[i], fault)) {
      std::lock_guard<std::mutex> lock(match.mutex);
      record_fault(match, i, fault, "");
    }
  }
}

// The Elo difference of a score fraction and its 95 % interval from the
// spread of the game results.
void print_elo(const Tally& t) {
  int n = t.wins + t.draws + t.losses;
  if (n == 0) return;
  // Six wins, two draws and two losses give 0.7, which is +147 Elo. Their variance is (6 * 0.09 +
  // 2 * 0.04 + 2 * 0.49) / 10 = 0.16 and the margin 1.96 * sqrt(0.016), about 0.248, so the
  // interval runs from 0.452 to 0.948 before it is turned into Elo.
  double score = (t.wins + 0.5 * t.draws) / n;
  double var = (t.wins * std::pow(1 - score, 2) + t.draws * std::pow(0.5 - score, 2) +
                t.losses * std::pow(score, 2)) /
               n;
  double margin = 1.96 * std::sqrt(var / n);
  auto elo = [](double s) {
    // A score of 0 would divide by zero and a score of 1 would take the logarithm of zero, and the
    // interval's ends can lie outside both. The clamp limits what is printed to about 2400 Elo
    // either way.
    s = std::clamp(s, 1e-6, 1 - 1e-6);
    return -400 * std::log10(1 / s - 1);
  };
  std::printf("  score %.1f%%, Elo %+.0f (95%%: %+.0f .. %+.0f)\n", 100 * score, elo(score),
              elo(score - margin), elo(score + margin));
}

// Called after the workers have been joined, so it reads the match without the mutex. The number
// of faults it returns decides the exit status.
int print_summary(const Match& match) {
  const Settings& s = *match.settings;
  std::printf("\nGames: %d at %s, concurrency %d\n", match.finished, s.tc_text.c_str(),
              s.concurrency);
  int total_faults = 0;
  for (int i = 0; i < 2; ++i) {
    const Tally& t = match.tally[i];
    std::printf("%s: %d wins, %d draws, %d losses\n", s.engines[i].name.c_str(), t.wins, t.draws,
                t.losses);
    // Only for the first engine; the second one's difference is the same with the sign turned.
    if (i == 0) print_elo(t);
    std::printf("  faults:");
    for (int k = 0; k < FaultKinds; ++k) {
      std::printf(" %s %d%s", FaultNames[k], t.faults[k], k + 1 < FaultKinds ? "," : "\n");
      total_faults += t.faults[k];
    }
  }
  std::printf("Endings:");
  for (const auto& [kind, count] : match.endings) std::printf(" %s %d;", kind.c_str(), count);
  std::printf("\nFaults: %d\nPGN: %s\n", total_faults, s.pgn_file.c_str());
  if (total_faults) std::printf("Fault details: %s\n", s.fault_file.c_str());
  std::fflush(stdout);
  return total_faults;
}

// Starts each engine once before the match, so a wrong path or option name
// stops the run at once, and names the engines after their "id name".
bool check_engines(Settings& s) {
  for (int i = 0; i < 2; ++i) {
    Player p;
    p.spec = &s.engines[i];
    FaultReport fault;
    std::string id;
    if (!start_player(p, fault, &id)) {
      std::cerr << s.engines[i].path << ": " << fault.what << "\n" << fault.transcript;
      return false;
    }
    // A bad exit is counted when the match ends the engine again.
    if (!quit_player(p, fault)) std::cerr << s.engines[i].path << ": " << fault.what << "\n";
    // A name from the command line wins, then the engine's own, then its path.
    if (s.engines[i].name.empty()) s.engines[i].name = id.empty() ? s.engines[i].path : id;
  }
  // Two builds of one engine often give the same name, and the PGN and the summary could not tell
  // them apart.
  if (s.engines[0].name == s.engines[1].name) {
    s.engines[0].name += " #1";
    s.engines[1].name += " #2";
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A dead engine's input pipe must fail the write, not end the runner.
  signal(SIGPIPE, SIG_IGN);
  set_default_piece_values();
  init_tables();

  Settings settings;
  if (!parse_command_line(argc, argv, settings)) {
    usage();
    return 1;
  }
  Match match;
  match.settings = &settings;
  match.openings = read_openings(settings.openings_file);
  if (match.openings.empty()) {
    std::cerr << "no openings in " << settings.openings_file << "\n";
    return 1;
  }
  // Lets every opening be played with both colours: 24 openings give 48 games.
  if (settings.games == 0) settings.games = 2 * static_cast<int>(match.openings.size());
  if (!check_engines(settings)) return 1;

  // Opening truncates both files, so this waits until the engines have passed their check; a wrong
  // path then leaves the results of an earlier run in place.
  match.pgn.open(settings.pgn_file);
  match.faults.open(settings.fault_file);
  if (!match.pgn || !match.faults) {
    std::cerr << "cannot write " << settings.pgn_file << " or " << settings.fault_file << "\n";
    return 1;
  }
  match.date = today();

  std::vector<std::thread> workers;
  // More workers than games would find nothing to play: a concurrency of 8 with 2 games starts 2.
  int count = std::min(settings.concurrency, settings.games);
  // std::thread copies its arguments, and a Match with its mutex cannot be copied, hence std::ref.
  // The match outlives the threads because they are joined below.
  for (int i = 0; i < count; ++i) workers.emplace_back(run_games, std::ref(match));
  for (std::thread& t : workers) t.join();
  return print_summary(match) ? 2 : 0;
}

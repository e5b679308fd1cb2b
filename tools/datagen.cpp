// Training data from self-play: engines play games against themselves from
// random openings at a fixed node count per move, and every quiet position
// of a game is appended to the training file with the search's score and the
// game's result (tools/training_data.h has the format).
//
//   datagen -engine PATH -out FILE [-threads N] [-nodes N] [-seed S]
//           [-positions N] [-games N] [-random-plies N] [-openings FILE]
//           [-syzygy PATH] [-hash MB] [-quiet]
//
// Game g of a seed is always the same game: its opening comes from a random
// generator seeded by (seed, g), and each engine searches single-threaded
// from a cleared state. Games are written in the order of their numbers, so
// the same seed and settings give the same file, and a stopped run goes on
// where it left off: the next run starts after the last game in the file.
//
// Exit status: 0 when the target was reached or the run was stopped, 1 when
// it could not be set up or an engine failed.

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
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
#include "syzygy/tbprobe.h"
#include "tools/command_line.h"
#include "tools/engine_process.h"
#include "tools/game_record.h"
#include "tools/opening_file.h"
#include "tools/training_data.h"
#include "uci/startup.h"

namespace {

constexpr int UciTimeout = 10000;
constexpr int SearchTimeout = 60000;
constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Adjudication: a game whose scores all agree for long enough is decided.
constexpr int WinScore = 2000;          // cp, for both sides' searches in a row
constexpr int WinPlies = 8;
constexpr int DrawScore = 10;           // cp
constexpr int DrawPlies = 10;
constexpr int DrawFromPly = 80;
constexpr int MaxGamePlies = 400;       // a longer game is a draw
constexpr int OpeningScoreLimit = 1000; // cp: a more lopsided opening is drawn again
constexpr int OpeningTries = 100;

struct Settings {
  std::string engine;
  std::string out;
  std::string openings_file;
  std::string syzygy;
  int threads = 1;
  int nodes = 5000;
  uint64_t seed = 1;
  uint64_t positions = 0;  // 0: no target
  uint64_t games = 0;      // 0: no limit
  int random_plies = 8;
  int hash_mb = 16;
  bool quiet = false;
};

std::atomic<bool> stop_requested{false};

extern "C" void request_stop(int) { stop_requested = true; }

// ---------------------------------------------------------------------------
// Randomness: splitmix64, seeded per game so that games are independent of
// the order the threads take them in.

struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

Random game_random(uint64_t seed, uint32_t game) {
  Random r{seed * 0x2545F4914F6CDD1Dull + game};
  r.next();
  return r;
}

// ---------------------------------------------------------------------------
// Command line.

bool parse_number(const std::string& text, uint64_t low, uint64_t high, uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || text[0] == '-' || *end || errno || v < low || v > high) return false;
  value = v;
  return true;
}

void usage() {
  std::cerr << "usage: datagen -engine PATH -out FILE [-threads N] [-nodes N] [-seed S]\n"
               "               [-positions N] [-games N] [-random-plies N] [-openings FILE]\n"
               "               [-syzygy PATH] [-hash MB] [-quiet]\n";
}

bool parse_command_line(int argc, char** argv, Settings& s) {
  s.threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  auto use = [&s](const std::string& flag, const std::string& value) {
    uint64_t n = 0;
    bool ok = true;
    if (flag == "-quiet")
      s.quiet = true;
    else if (flag == "-engine")
      s.engine = value;
    else if (flag == "-out")
      s.out = value;
    else if (flag == "-openings")
      s.openings_file = value;
    else if (flag == "-syzygy")
      s.syzygy = value;
    else if (flag == "-threads")
      ok = parse_number(value, 1, 512, n) && (s.threads = static_cast<int>(n), true);
    else if (flag == "-nodes")
      ok = parse_number(value, 1, 100000000, n) && (s.nodes = static_cast<int>(n), true);
    else if (flag == "-seed")
      ok = parse_number(value, 0, UINT64_MAX, s.seed);
    else if (flag == "-positions")
      ok = parse_number(value, 1, UINT64_MAX, s.positions);
    else if (flag == "-games")
      ok = parse_number(value, 1, UINT32_MAX, s.games);
    else if (flag == "-random-plies")
      ok = parse_number(value, 0, 100, n) && (s.random_plies = static_cast<int>(n), true);
    else if (flag == "-hash")
      ok = parse_number(value, 1, 4096, n) && (s.hash_mb = static_cast<int>(n), true);
    else
      return FlagUse::Unknown;
    return ok ? FlagUse::Taken : FlagUse::BadValue;
  };
  if (!read_flags(argc, argv, "datagen: ", {"-quiet"}, use)) return false;
  if (s.engine.empty() || s.out.empty()) {
    std::cerr << "datagen: -engine and -out are required\n";
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// One engine, one game.

struct Search {
  Move best = NoMove;
  int score = 0;  // cp, side to move's view
  bool mate = false;
};

// Reads up to a line that is the word, or starts with the prefix.
bool expect(EngineProcess& e, const std::string& word, int timeout, const char* prefix = nullptr) {
  std::string line;
  int64_t deadline = now_ms() + timeout;
  while (read_line(e, line, deadline) == ReadStatus::Line)
    if (prefix ? line.rfind(prefix, 0) == 0 : line == word) return true;
  return false;
}

bool start_player(EngineProcess& e, const Settings& s, std::string& error) {
  if (!start_engine(e, s.engine, error)) return false;
  bool ok = send_line(e, "uci") && expect(e, "uciok", UciTimeout) &&
            send_line(e, "setoption name Threads value 1") &&
            send_line(e, "setoption name Hash value " + std::to_string(s.hash_mb)) &&
            send_line(e, "isready") && expect(e, "readyok", UciTimeout);
  if (!ok) error = s.engine + " does not answer uci and isready";
  return ok;
}

// A new game starts from the same state whatever the engine played before:
// the table and histories cleared, the table's generation (which a new game
// keeps) restarted the one way the engine has, by an infinite search, and the
// main thread's node countdown to the next clock check (which a search keeps)
// run down to zero by a search of one node that checks the clock at every
// node.
bool new_game(EngineProcess& e) {
  return send_line(e, "position startpos") && send_line(e, "go infinite nodes 1") &&
         send_line(e, "stop") && expect(e, "", SearchTimeout, "bestmove ") &&
         send_line(e, "go nodes 1") && expect(e, "", SearchTimeout, "bestmove ") &&
         send_line(e, "ucinewgame");
}

// Keeps the score of the last info line that has one.
void read_score(const std::string& line, Search& result) {
  size_t at = line.find(" score ");
  if (at == std::string::npos) return;
  std::istringstream words(line.substr(at + 7));
  std::string kind, value;
  words >> kind >> value;
  int v = std::atoi(value.c_str());
  result.mate = kind == "mate";
  result.score = result.mate ? (v > 0 ? 32000 : -32000) : v;
}

bool search(EngineProcess& e, const GameRecord& game, const std::string& moves, int nodes,
            Search& result) {
  if (!send_line(e, "position fen " + game.start_fen + (moves.empty() ? "" : " moves" + moves)) ||
      !send_line(e, "go nodes " + std::to_string(nodes)))
    return false;
  result = {};
  std::string line;
  int64_t deadline = now_ms() + SearchTimeout;
  while (read_line(e, line, deadline) == ReadStatus::Line) {
    if (line.rfind("info ", 0) == 0) read_score(line, result);
    if (line.rfind("bestmove ", 0) != 0) continue;
    std::istringstream words(line.substr(9));
    std::string text;
    words >> text;
    result.best = move_from_text(game.pos, text);
    return result.best != NoMove;
  }
  return false;
}

// A random opening: a start position, then random legal moves. False when
// no playable opening came up.
bool pick_opening(const Settings& s, const std::vector<std::string>& openings, Random& random,
                  GameRecord& game, std::string& moves) {
  for (int attempt = 0; attempt < OpeningTries; ++attempt) {
    std::string fen = openings.empty() ? StartFen : openings[random.below(int(openings.size()))];
    if (!game.start(fen)) continue;
    moves.clear();
    bool playable = true;
    for (int ply = 0; ply < s.random_plies && playable; ++ply) {
      MoveBuffer legal(game.pos);
      playable = legal.size() > 0;
      if (!playable) break;
      game.play(legal.moves[random.below(legal.size())].move);
      moves += " " + game.uci_moves.back();
      playable = game.judge().outcome == Outcome::None;
    }
    if (playable && MoveBuffer(game.pos).size() > 0) return true;
  }
  return false;
}

// The tablebases' verdict, from White's view: 1 win, 0 draw, -1 loss; false
// when the position is not in them.
bool tablebase_verdict(Position& pos, int& white_result) {
  if (tb_largest_table == 0 || pos.total_count() > tb_largest_table || pos.castling_rights())
    return false;
  ProbeState state;
  int wdl = tb_query_wdl(pos, &state);
  if (state == ProbeFailed) return false;
  int us = wdl > 1 ? 1 : wdl < -1 ? -1 : 0;  // cursed wins and blessed losses draw
  white_result = pos.side_to_move() == White ? us : -us;
  return true;
}

struct GameResult {
  bool ok = true;       // false: the engine failed
  bool played = false;  // false: no playable opening
  uint64_t searches = 0;
  std::vector<TrainingRecord> records;
};

// Plays game number g and returns its quiet positions with their scores.
GameResult play_game(const Settings& s, const std::vector<std::string>& openings,
                     EngineProcess& engine, uint32_t g) {
  GameResult out;
  Random random = game_random(s.seed, g);
  GameRecord game;
  std::string moves;
  Search result;
  // An opening that one side already wins is drawn again.
  for (int attempt = 0;; ++attempt) {
    if (attempt == OpeningTries || !pick_opening(s, openings, random, game, moves)) return out;
    if (!new_game(engine) || !search(engine, game, moves, s.nodes, result)) {
      out.ok = false;
      return out;
    }
    if (!result.mate && std::abs(result.score) <= OpeningScoreLimit) break;
  }
  out.played = true;

  int win_run = 0, draw_run = 0;
  int winner_sign = 0;  // +1 White, -1 Black, 0 draw
  bool decided = false;
  for (int ply = 0;; ++ply) {
    if (ply > 0 && !search(engine, game, moves, s.nodes, result)) {
      out.ok = false;
      return out;
    }
    ++out.searches;
    const Position& pos = game.pos;
    Color us = pos.side_to_move();
    int white_score = us == White ? result.score : -result.score;

    // Quiet positions with a plain score are what the evaluation learns.
    if (!pos.checkers() && !pos.is_capture_or_promotion(result.best) && !result.mate)
      out.records.push_back(make_record(pos, result.score, g));

    // Long agreement on a decisive or a level score ends the game.
    win_run = std::abs(result.score) >= WinScore ? win_run + 1 : 0;
    draw_run = std::abs(result.score) <= DrawScore && game.uci_moves.size() >= DrawFromPly
                   ? draw_run + 1
                   : 0;
    if (win_run >= WinPlies) {
      winner_sign = white_score > 0 ? 1 : -1;
      decided = true;
    } else if (draw_run >= DrawPlies || game.uci_moves.size() >= MaxGamePlies) {
      decided = true;
    }
    if (decided) break;

    game.play(result.best);
    moves += " " + game.uci_moves.back();
    Verdict verdict = game.judge();
    if (verdict.outcome != Outcome::None) {
      winner_sign = verdict.outcome == Outcome::WhiteWins   ? 1
                    : verdict.outcome == Outcome::BlackWins ? -1
                                                            : 0;
      break;
    }
    int tb = 0;
    if (tablebase_verdict(game.pos, tb)) {
      winner_sign = tb;
      break;
    }
  }
  set_game_result(out.records, winner_sign == 0, winner_sign > 0 ? White : Black);
  return out;
}

// ---------------------------------------------------------------------------
// The run: workers play games, the writer appends them in order.

struct Run {
  const Settings* settings = nullptr;
  std::vector<std::string> openings;
  TrainingFile file;
  std::mutex mutex;
  std::condition_variable finished_game;
  std::map<uint32_t, GameResult> done;  // finished games not yet written
  std::atomic<uint32_t> next_game{0};
  std::atomic<uint32_t> last_game{UINT32_MAX};  // one past the last game to play
  std::atomic<bool> failed{false};
  int workers_left = 0;
  std::string failure;
};

bool target_reached(const Run& run, uint64_t written, uint64_t start_records) {
  const Settings& s = *run.settings;
  return s.positions != 0 && written - start_records >= s.positions;
}

void run_games(Run& run) {
  const Settings& s = *run.settings;
  EngineProcess engine;
  std::string error;
  bool ok = start_player(engine, s, error);
  while (ok && !stop_requested && !run.failed) {
    uint32_t g = run.next_game++;
    if (g >= run.last_game) break;
    GameResult result = play_game(s, run.openings, engine, g);
    ok = result.ok;
    if (!ok) error = "the engine failed in game " + std::to_string(g) + ":\n" +
                     transcript_text(engine);
    std::lock_guard<std::mutex> lock(run.mutex);
    if (ok) run.done.emplace(g, std::move(result));
    run.finished_game.notify_all();
  }
  if (engine_running(engine)) {
    send_line(engine, "quit");
    bool clean;
    finish_engine(engine, 2000, clean);
  }
  std::lock_guard<std::mutex> lock(run.mutex);
  if (!ok && !stop_requested) {
    run.failed = true;
    if (run.failure.empty()) run.failure = error;
  }
  --run.workers_left;
  run.finished_game.notify_all();
}

void print_progress(const Run& run, uint64_t written, uint64_t start_records, uint32_t games,
                    uint64_t searches, int64_t started, bool last) {
  const Settings& s = *run.settings;
  double seconds = std::max<int64_t>(now_ms() - started, 1) / 1000.0;
  uint64_t made = written - start_records;
  double rate = made / seconds;
  char text[256];
  int n = std::snprintf(text, sizeof text,
                        "positions %llu (+%llu, %.0f/s), games %u, searches %.0f/s",
                        static_cast<unsigned long long>(written),
                        static_cast<unsigned long long>(made), rate, games, searches / seconds);
  if (s.positions && rate > 0) {
    double left = (s.positions > made ? s.positions - made : 0) / rate;
    std::snprintf(text + n, sizeof text - n, ", %.0f%% of %llu, %dh%02dm%02ds left",
                  100.0 * made / s.positions, static_cast<unsigned long long>(s.positions),
                  int(left / 3600), int(left / 60) % 60, int(left) % 60);
  }
  std::fprintf(stderr, last ? "%s\n" : "%s\r", text);
  std::fflush(stderr);
}

// Writes finished games in order as they come; returns when every worker has
// stopped.
void write_games(Run& run, uint32_t first_game) {
  const Settings& s = *run.settings;
  uint64_t start_records = run.file.records;
  uint32_t games = 0, expected = first_game;
  uint64_t searches = 0;
  int64_t started = now_ms(), last_report = 0;
  std::unique_lock<std::mutex> lock(run.mutex);
  for (;;) {
    run.finished_game.wait_for(lock, std::chrono::milliseconds(500));
    while (!run.done.empty() && run.done.begin()->first == expected) {
      GameResult result = std::move(run.done.begin()->second);
      run.done.erase(run.done.begin());
      ++expected;
      if (!result.played) continue;
      if (!run.file.append(result.records)) {
        run.failed = true;
        run.failure = s.out + ": write failed";
        break;
      }
      ++games;
      searches += result.searches;
      if (target_reached(run, run.file.records, start_records)) {
        run.last_game = expected;  // the workers stop taking games
        stop_requested = true;
      }
    }
    if (!s.quiet && now_ms() - last_report >= 1000) {
      print_progress(run, run.file.records, start_records, games, searches, started, false);
      last_report = now_ms();
    }
    if (run.workers_left == 0 || run.failed) break;
  }
  if (!s.quiet) print_progress(run, run.file.records, start_records, games, searches, started, true);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGINT, request_stop);
  signal(SIGTERM, request_stop);
  set_default_piece_values();
  init_tables();

  Settings settings;
  if (!parse_command_line(argc, argv, settings)) {
    usage();
    return 1;
  }
  Run run;
  run.settings = &settings;
  if (!settings.openings_file.empty()) {
    run.openings = read_openings(settings.openings_file);
    if (run.openings.empty()) {
      std::cerr << "datagen: no playable positions in " << settings.openings_file << "\n";
      return 1;
    }
  }
  if (!settings.syzygy.empty()) {
    tb_init(settings.syzygy);
    if (tb_largest_table == 0) {
      std::cerr << "datagen: no tablebases in " << settings.syzygy << "\n";
      return 1;
    }
  }
  std::string error;
  if (!run.file.open(settings.out, error)) {
    std::cerr << "datagen: " << error << "\n";
    return 1;
  }
  uint32_t first_game = run.file.next_game;
  run.next_game = first_game;
  if (settings.games) run.last_game = static_cast<uint32_t>(
      std::min<uint64_t>(UINT32_MAX, first_game + settings.games));
  if (!settings.quiet && first_game)
    std::cerr << "datagen: " << settings.out << " has " << run.file.records
              << " positions; going on from game " << first_game << "\n";

  std::vector<std::thread> workers;
  run.workers_left = settings.threads;
  for (int i = 0; i < settings.threads; ++i) workers.emplace_back(run_games, std::ref(run));
  write_games(run, first_game);
  for (std::thread& t : workers) t.join();
  if (run.failed) {
    std::cerr << "datagen: " << run.failure << "\n";
    return 1;
  }
  return 0;
}

// Feeds arbitrary bytes through the real command dispatch, one command per
// line, and the whole input through the FEN parser. Commands with effects
// outside the process (log files, tablebase paths) or with unbounded cost
// (deep perft, hundreds of threads) are left out or capped: every search an
// input starts ("go" and each of "bench") stops within a few plies, a few
// thousand nodes and a few dozen milliseconds, so no input runs for seconds.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "board/movegen.h"
#include "board/perft.h"
#include "board/position.h"
#include "fuzz/null_output.h"
#include "search/thread_pool.h"
#include "uci/options.h"
#include "uci/startup.h"
#include "uci/uci_loop.h"

namespace {

constexpr long MaxPerftDepth = 3;
// Each opening of "genfens" costs a short search.
constexpr long MaxOpenings = 2;
// Every search: its depth and nodes, and the times it is given.
constexpr long MaxDepth = 6;
constexpr long MaxNodes = 20000;
constexpr long MaxTimeMs = 50;
// Each of the benchmark's searches, over its few dozen positions.
constexpr long MaxBenchDepth = 3;
constexpr long MaxBenchNodes = 2000;
constexpr long MaxBenchTimeMs = 5;
constexpr long MaxBenchHashMb = 16;

struct Cap {
  const char* word;
  long limit;
};
constexpr Cap GoCaps[] = {{"perft", MaxPerftDepth}, {"depth", MaxDepth},  {"nodes", MaxNodes},
                          {"movetime", MaxTimeMs},  {"wtime", MaxTimeMs}, {"btime", MaxTimeMs},
                          {"winc", MaxTimeMs},      {"binc", MaxTimeMs},  {"mate", MaxDepth}};

long capped(const std::string& number, long limit) {
  return std::min(std::strtol(number.c_str(), nullptr, 10), limit);
}

// Options that touch files or size memory by the user's word.
constexpr const char* Untamed[] = {
    "debug log file", "syzygypath",       "threads",   "hash",     "hashfile",
    "savehashtofile", "loadhashfromfile", "book1file", "book2file"};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "bench" on one thread, a small table, the built-in positions or the current
// one (no file named by the input), and a small limit of a kind it knows (at
// least 1: a limit of 0 is none).
std::string tame_bench(std::istringstream& words) {
  std::string hash = "16", threads, limit = "1", source = "default", type = "depth";
  words >> hash >> threads >> limit >> source >> type;
  if (source != "current") source = "default";
  long cap = type == "nodes"      ? MaxBenchNodes
             : type == "movetime" ? MaxBenchTimeMs
             : type == "perft"    ? MaxPerftDepth
                                  : MaxBenchDepth;
  if (type != "nodes" && type != "movetime" && type != "perft") type = "depth";
  return "bench " + std::to_string(capped(hash, MaxBenchHashMb)) + " 1 " +
         std::to_string(std::max(capped(limit, cap), 1L)) + " " + source + " " + type;
}

// The line to run, or an empty string for a line that is left out.
std::string tame(const std::string& line) {
  std::istringstream words(line);
  std::string token;
  words >> token;
  if (token == "setoption") {
    std::string word, name;
    words >> word;  // "name"
    while (words >> word && word != "value") name += (name.empty() ? "" : " ") + lower(word);
    for (const char* skipped : Untamed)
      if (name == skipped) return std::string();
    return line;
  }
  if (token == "bench") return tame_bench(words);
  if (token == "genfens") {
    std::string count, rest;
    words >> count;
    std::getline(words, rest);
    bool many = std::strtol(count.c_str(), nullptr, 10) > MaxOpenings;
    return token + " " + (many ? std::to_string(MaxOpenings) : count) + rest;
  }
  if (token != "go" && token != "g") return line;
  // Every search starts with a depth and a node limit, ahead of the input's
  // words (after "searchmoves" every word is a move). A limit word of the
  // input then overrides them, with its number capped: a depth or node count
  // is at least 1, since 0 means no limit at all.
  std::string out =
      token + " depth " + std::to_string(MaxDepth) + " nodes " + std::to_string(MaxNodes);
  std::string word;
  while (words >> word) {
    out += " " + word;
    for (const Cap& cap : GoCaps) {
      if (word != cap.word) continue;
      std::string number;
      if (!(words >> number)) break;
      long n = capped(number, cap.limit);
      if (word == "depth" || word == "nodes") n = std::max(n, 1L);
      out += " " + std::to_string(n);
    }
  }
  return out;
}

void fuzz_fen(const std::string& text, bool chess960) {
  PositionState state;
  Position pos;
  if (!pos.set_from_fen(text, chess960, &state, nullptr)) return;
  std::string fen = pos.fen();
  MoveBuffer legal(pos);
  perft_count(pos, 2);
  PositionState again;
  Position copy;
  if (copy.set_from_fen(fen, chess960, &again, nullptr)) copy.flip();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::cout.rdbuf(&null_buffer);
  std::cerr.rdbuf(&null_buffer);
  initialise_engine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  fuzz_fen(input, size > 0 && (data[0] & 1));

  // Every input starts from the defaults and the start position.
  init_options();
  register_tune_options();
  CommandLoop loop;
  start_command_loop(loop);

  std::istringstream lines(input);
  std::string line;
  while (read_command_line(lines, line)) {
    std::string command = tame(line);
    if (command.empty()) continue;
    if (!execute_command(loop, command)) break;
  }
  // Searches run on their own threads: each input ends with its search, so
  // the next one starts from idle threads and the leak check sees no
  // allocation of a search still in flight.
  stop_search();
  wait_for_search_finished();
  return 0;
}

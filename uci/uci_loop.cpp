#include "uci/uci_loop.h"

#include <cstdlib>
#include <iostream>
#include <limits>
#include <utility>

#include "board/notation.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "uci/bench.h"
#include "uci/genfens.h"
#include "uci/go.h"
#include "uci/identity.h"
#include "uci/options.h"
#include "uci/position_printout.h"
#include "uci/startup.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Reads a number into the field; a word that is not a number sets the field
// to 0 and leaves the stream failed, which ends the reading of the line.
template <typename T>
void read_number(std::istringstream& words, T& field) {
  if (!(words >> field)) field = 0;
}

std::string rest_of_line(std::istringstream& words) {
  std::string word, text;
  while (words >> word) text += (text.empty() ? "" : " ") + word;
  return text;
}

// An unknown line is echoed only up to this many bytes, and then "...": a
// line of megabytes would otherwise go back whole, and a client that does
// not read its input would block the engine in the write.
constexpr size_t EchoLength = 100;

std::string echo_text(const std::string& line) {
  if (line.size() <= EchoLength) return line;
  // Never cut a UTF-8 character in two: step back over continuation bytes.
  size_t end = EchoLength;
  while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
  return line.substr(0, end) + "...";
}

void print_uci_answer() {
  std::ostringstream text;
  text << "id name " << engine_identity(true) << "\n";
  print_options(text);
  text << "\nuciok";
  sync_println(text.str());
}

void print_board(const Position& pos) {
  std::ostringstream text;
  print_position(pos, text);
  sync_println(text.str());
}

// The term table, and the network's lines when the search evaluates with it.
void print_evaluation(const Position& pos) {
  std::string text = trace_evaluation(pos);
  // Appended piece by piece: "\n" + a temporary string draws a false
  // -Wrestrict warning from MinGW's GCC 12.
  if (network_in_use()) {
    text += '\n';
    text += trace_network(pos);
  }
  sync_println(text);
}

// Set while the command line's single command runs: a benchmark that cannot
// read its positions then ends the program with status 1, while one typed
// into the loop reports the file and the loop goes on.
bool one_shot_command = false;

void run_bench(CommandLoop& loop, std::istringstream& words) {
  if (bench_command(loop.position, loop.states, words) || !one_shot_command) return;
  shutdown_engine();
  std::exit(1);
}

// After a "go" the position's records belong to the search threads, whose
// root positions read them while they search: flip onto fresh records.
void flip_position(CommandLoop& loop) {
  StateListPtr fresh = std::make_unique<StateList>(1);
  Position next;
  const Position& pos = loop.position;
  if (!next.set_from_fen(pos.fen(), pos.chess960(), &fresh->back(), pos.owner_thread())) return;
  next.flip();
  loop.position = next;
  loop.states = std::move(fresh);
}

}  // namespace

void handle_setoption(std::istringstream& words) {
  std::string word, name, value;
  words >> word;  // "name"
  while (words >> word && word != "value") name += (name.empty() ? "" : " ") + word;
  value = rest_of_line(words);
  if (!set_option(name, value)) sync_println("No such option: " + name);
}

void handle_position(Position& pos, std::istringstream& words, StateListPtr& states) {
  std::string word, fen;
  words >> word;
  if (word == "startpos") {
    fen = StartFen;
    words >> word;  // "moves"
  } else if (word == "fen") {
    while (words >> word && word != "moves") fen += word + " ";
  } else {
    return;
  }

  // Set up on fresh records so that a refused FEN leaves the previous
  // position and the records it points into untouched.
  bool chess960 = option_value(OptionName::UciChess960) != 0;
  StateListPtr fresh = std::make_unique<StateList>(1);
  Position next;
  if (!next.set_from_fen(fen, chess960, &fresh->back(), pos.owner_thread())) {
    sync_println("info string Invalid FEN: " + fen_error(fen, chess960));
    return;
  }
  while (words >> word) {
    Move m = move_from_text(next, word);
    if (m == NoMove) break;
    fresh->emplace_back();
    next.make_move(m, fresh->back(), next.move_gives_check(m));
  }
  pos = next;
  states = std::move(fresh);
}

void handle_go(Position& pos, std::istringstream& words, StateListPtr& states) {
  SearchLimits limits;
  limits.start_time = now_ms();
  bool ponder = false;
  std::string word;
  while (words >> word) {
    if (word == "searchmoves")
      while (words >> word) limits.search_moves.push_back(move_from_text(pos, word));
    else if (word == "wtime")
      read_number(words, limits.time[White]);
    else if (word == "btime")
      read_number(words, limits.time[Black]);
    else if (word == "winc")
      read_number(words, limits.inc[White]);
    else if (word == "binc")
      read_number(words, limits.inc[Black]);
    else if (word == "movestogo")
      read_number(words, limits.moves_to_go);
    else if (word == "depth")
      read_number(words, limits.depth);
    else if (word == "nodes")
      read_number(words, limits.nodes);
    else if (word == "movetime")
      read_number(words, limits.move_time);
    else if (word == "mate")
      read_number(words, limits.mate);
    else if (word == "perft")
      read_number(words, limits.perft);
    else if (word == "infinite")
      limits.infinite = 1;
    else if (word == "ponder")
      ponder = true;
  }
  start_search(pos, states, std::move(limits), ponder);
}

void start_command_loop(CommandLoop& loop) {
  // The loop position evaluates with caches of its own: sharing the main
  // thread's would race with a search in progress ("eval" during "go").
  loop.loop_thread = std::make_unique<Thread>(0, CacheOwnerOnly{});
  loop.states = std::make_unique<StateList>(1);
  loop.position.set_from_fen(StartFen, false, &loop.states->back(), loop.loop_thread.get());
}

// clang-format off
bool execute_command(CommandLoop& loop, const std::string& line) {
  std::istringstream words(line);
  std::string token;
  words >> std::skipws >> token;

  if (token == "quit" || token == "stop") stop_search();
  else if (token == "ponderhit") ponder_hit();
  else if (token == "uci") print_uci_answer();
  else if (token == "setoption") handle_setoption(words);
  else if (token == "go" || token == "g") handle_go(loop.position, words, loop.states);
  else if (token == "q") stop_search();
  else if (token == "position" || token == "p") {
    handle_position(loop.position, words, loop.states);
    if (option_value(OptionName::ClearSearch) != 0) new_game();
  }
  else if (token == "ucinewgame") new_game();
  else if (token == "isready") sync_println("readyok");
  else if (token == "flip") flip_position(loop);
  else if (token == "bench") run_bench(loop, words);
  else if (token == "d") print_board(loop.position);
  else if (token == "eval") print_evaluation(loop.position);
  else if (token == "genfens") { if (genfens_command(words)) return false; }
  else sync_println("Unknown command: " + echo_text(line));

  return token != "quit" && token != "q";
}
// clang-format on

bool read_command_line(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* input = in.rdbuf();
  if (!input) return false;
  bool got_any = false;
  for (;;) {
    int c = input->sbumpc();
    if (c == std::char_traits<char>::eof()) break;
    got_any = true;
    if (c == '\n') break;
    if (line.size() < MaxCommandLength) line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return got_any;
}

void uci_loop(int argc, char* argv[]) {
  CommandLoop loop;
  start_command_loop(loop);

  std::string line;
  for (int i = 1; i < argc; ++i) line += std::string(argv[i]) + " ";

  if (argc > 1) {
    one_shot_command = true;
    execute_command(loop, line);
    return;
  }
  for (;;) {
    if (!read_command_line(std::cin, line)) line = "quit";
    if (!execute_command(loop, line)) break;
  }
}

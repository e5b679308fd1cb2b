#include "uci/genfens.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "board/bitboard.h"
#include "board/movegen.h"
#include "board/position.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/regular_file.h"
#include "search/thread_pool.h"
#include "uci/go.h"
#include "uci/options.h"

namespace {

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
constexpr const char* Invalid = "info string Invalid genfens command: ";

constexpr int DefaultPlies = 8;
constexpr int DefaultMargin = 400;  // cp
constexpr uint64_t MaxPlies = 200;
constexpr uint64_t MaxMargin = 30000;
constexpr uint64_t MaxCount = 100000000;
// The short search that judges an opening: a few milliseconds on one thread.
constexpr uint64_t SearchNodes = 5000;
// Draws for one opening before the command gives up (a book of decided
// positions, a margin of 0): a few seconds at most.
constexpr int TriesPerOpening = 1000;
constexpr uint64_t MaxBookBytes = uint64_t(1) << 30;
// Longest part of a book line read for its FEN.
constexpr size_t MaxBookLine = 256;

struct GenfensRequest {
  uint64_t count = 0;
  uint64_t seed = 0;
  std::string book;  // empty: none
  int plies = -1;    // -1: the default
  int margin = DefaultMargin;
  bool chess960 = false;
  bool double_chess960 = false;
  bool quit = false;
};

// ---------------------------------------------------------------------------
// The command's words.

bool parse_unsigned(const std::string& text, uint64_t max, uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  if (v > max) return false;
  value = v;
  return true;
}

// Any 64-bit number, negative ones as their two's complement.
bool parse_seed(const std::string& text, uint64_t& seed) {
  bool negative = !text.empty() && text[0] == '-';
  uint64_t v = 0;
  if (!parse_unsigned(negative ? text.substr(1) : text, UINT64_MAX, v)) return false;
  seed = negative ? ~v + 1 : v;
  return true;
}

bool parse_extra(const std::string& word, GenfensRequest& r) {
  uint64_t n = 0;
  auto value_after = [&](const char* prefix, uint64_t max) {
    std::string p = prefix;
    return word.compare(0, p.size(), p) == 0 && parse_unsigned(word.substr(p.size()), max, n);
  };
  if (word == "chess960" || word == "frc") {
    r.chess960 = true;
  } else if (word == "dfrc") {
    r.chess960 = r.double_chess960 = true;
  } else if (value_after("plies=", MaxPlies) || parse_unsigned(word, MaxPlies, n)) {
    r.plies = static_cast<int>(n);
  } else if (value_after("margin=", MaxMargin)) {
    r.margin = static_cast<int>(n);
  } else {
    return false;
  }
  return true;
}

// "N seed S book B extra..." up to a "quit"; the order of the named pairs
// and the extra words does not matter.
bool parse_request(std::istringstream& words, GenfensRequest& r, std::string& error) {
  std::vector<std::string> list;
  for (std::string word; words >> word;) {
    if (word == "quit") {
      r.quit = true;
      break;
    }
    list.push_back(word);
  }
  if (list.empty() || !parse_unsigned(list[0], MaxCount, r.count)) {
    error = "the count must be a number from 0 to " + std::to_string(MaxCount) +
            (list.empty() ? "" : ", not " + list[0]);
    return false;
  }
  for (size_t i = 1; i < list.size(); ++i) {
    const std::string& word = list[i];
    if (word == "seed" || word == "book") {
      if (i + 1 == list.size()) {
        error = "nothing after " + word;
        return false;
      }
      const std::string& value = list[++i];
      if (word == "book") {
        r.book = value == "None" || value == "none" ? "" : value;
      } else if (!parse_seed(value, r.seed)) {
        error = "the seed must be a whole number, not " + value;
        return false;
      }
    } else if (!parse_extra(word, r)) {
      error = "unknown word " + word + " (plies=N, margin=CP, chess960, frc or dfrc)";
      return false;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The book: the file in memory and where its lines start.

struct Book {
  std::string text;
  std::vector<uint64_t> lines;
};

// The FEN of a book line: its first four fields, then its move counters
// when the next two fields are numbers, else "0 1". EPD operations after the
// fields are ignored.
std::string book_fen(const Book& book, uint64_t line) {
  const std::string& text = book.text;
  size_t begin = static_cast<size_t>(book.lines[line]);
  size_t end = text.find('\n', begin);
  if (end == std::string::npos) end = text.size();
  std::istringstream words(text.substr(begin, std::min(end - begin, MaxBookLine)));
  std::string fields[6];
  int count = 0;
  while (count < 6 && words >> fields[count]) ++count;
  if (count < 4) return "";
  uint64_t n = 0;
  bool counters =
      count == 6 && parse_unsigned(fields[4], 1000, n) && parse_unsigned(fields[5], 100000, n);
  return fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] +
         (counters ? " " + fields[4] + " " + fields[5] : " 0 1");
}

bool playable_fen(const std::string& fen, bool chess960) {
  return !fen.empty() && fen_error(fen, chess960).empty();
}

bool load_book(const std::string& path, bool chess960, Book& book, std::string& error) {
  InputFile file;
  if (!open_regular_file(path, file, error)) {
    error = "cannot read the book " + path + ": " + error;
    return false;
  }
  if (file.size > MaxBookBytes) {
    close_file(file);
    error = "the book " + path + " is larger than 1 GB";
    return false;
  }
  const uint64_t size = file.size;
  book.text.resize(static_cast<size_t>(size));
  uint64_t got = size ? read_file(file, &book.text[0], size, error) : 0;
  close_file(file);
  if (!error.empty() || got != size) {
    error = "cannot read the book " + path + (error.empty() ? "" : ": " + error);
    return false;
  }
  for (size_t i = 0; i < book.text.size();) {
    size_t end = std::min(book.text.find('\n', i), book.text.size());
    if (end > i && book.text[i] != '\r') book.lines.push_back(i);
    i = end + 1;
  }
  for (uint64_t line = 0; line < book.lines.size(); ++line)
    if (playable_fen(book_fen(book, line), chess960)) return true;
  error = "no line of the book " + path + " starts with a playable FEN";
  return false;
}

// ---------------------------------------------------------------------------
// Drawing an opening.

// The xorshift generator must not start at zero, where it would stay.
uint64_t first_state(uint64_t seed) {
  uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z ? z : 0x9E3779B97F4A7C15ull;
}

// The back rank of Chess960 start position n (0-959) in the usual numbering,
// where 518 is the standard arrangement.
std::string chess960_rank(uint64_t n) {
  std::string rank(8, ' ');
  auto place_on_free = [&rank](uint64_t k, char piece) {
    for (char& square : rank)
      if (square == ' ' && k-- == 0) {
        square = piece;
        return;
      }
  };
  rank[2 * (n % 4) + 1] = 'B';
  n /= 4;
  rank[2 * (n % 4)] = 'B';
  n /= 4;
  place_on_free(n % 6, 'Q');
  n /= 6;
  // Both knights count among the five squares left after the queen: the
  // later one is placed first so that the earlier one's count still holds.
  static const int Knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                     {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  place_on_free(Knights[n % 10][1], 'N');
  place_on_free(Knights[n % 10][0], 'N');
  place_on_free(0, 'R');
  place_on_free(0, 'K');
  place_on_free(0, 'R');
  return rank;
}

// Castling rights as the files of the rooks, the king's side first.
std::string rook_files(const std::string& rank, bool black) {
  std::string files;
  for (int f = 7; f >= 0; --f)
    if (rank[f] == 'R') files += static_cast<char>((black ? 'a' : 'A') + f);
  return files;
}

std::string chess960_fen(uint64_t white, uint64_t black) {
  std::string w = chess960_rank(white), b = chess960_rank(black);
  std::string lower = b;
  for (char& c : lower) c = static_cast<char>(c - 'A' + 'a');
  return lower + "/pppppppp/8/8/8/8/PPPPPPPP/" + w + " w " + rook_files(w, false) +
         rook_files(b, true) + " - 0 1";
}

// The game cannot go on, or no sequence of moves can mate (bare kings, a
// lone minor piece).
bool is_over(const Position& pos) {
  if (MoveBuffer(pos).size() == 0 || pos.halfmove_clock() >= 100) return true;
  bool majors_or_pawns = pos.pieces(Pawn) | pos.pieces(Rook) | pos.pieces(Queen);
  return !majors_or_pawns && popcount(pos.pieces(Knight) | pos.pieces(Bishop)) <= 1;
}

// One candidate opening: its start, then the random moves; empty when it
// cannot be played or the game is over.
std::string draw_candidate(const GenfensRequest& r, const Book& book, int plies, PseudoRandom& random) {
  std::string fen = StartFen;
  if (!r.book.empty()) {
    fen = book_fen(book, random.next() % book.lines.size());
  } else if (r.chess960) {
    uint64_t white = random.next() % 960;
    fen = chess960_fen(white, r.double_chess960 ? random.next() % 960 : white);
  }
  StateList states(1);
  Position pos;
  if (fen.empty() || !pos.set_from_fen(fen, r.chess960, &states.back(), nullptr)) return "";
  for (int ply = 0; ply < plies; ++ply) {
    MoveBuffer legal(pos);
    if (legal.size() == 0) return "";
    states.emplace_back();
    pos.make_move(legal.moves[random.next() % static_cast<uint64_t>(legal.size())].move,
                  states.back());
  }
  return is_over(pos) ? "" : pos.fen();
}

// ---------------------------------------------------------------------------
// Judging an opening with the search.

// The score of the last "info" line of the first line of play.
struct ScoreReport {
  bool seen = false;
  bool mate = false;
  int cp = 0;
};

void read_report(const std::string& text, ScoreReport& report) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(" score ");
    if (line.rfind("info ", 0) != 0 || at == std::string::npos) continue;
    size_t pv = line.find(" multipv ");
    if (pv != std::string::npos && line.compare(pv, 11, " multipv 1 ") != 0) continue;
    std::istringstream words(line.substr(at + 7));
    std::string kind;
    int value = 0;
    if (!(words >> kind >> value)) continue;
    report = {true, kind == "mate", value};
  }
}

// Runs the quiet steps with the console's lines caught (the search's
// reports among them) instead of printed.
template <typename Steps>
ScoreReport quietly(Steps steps) {
  ScoreReport report;
  ConsoleSink previous =
      set_console_sink([&report](const std::string& line) { read_report(line, report); });
  steps();
  wait_for_search_finished();
  set_console_sink(previous);
  return report;
}

void search_nodes(const Position& pos, StateListPtr& states, uint64_t nodes) {
  SearchLimits limits;
  limits.start_time = now_ms();
  limits.nodes = nodes;
  start_search(pos, states, std::move(limits), false);
}

// Whether the short search keeps the opening: not a mate, and no further
// from level than the margin. Without a score (a book answered) it stays.
// Each opening is judged from the same state, as "ucinewgame" and "go nodes"
// on one thread judge it: the search of one node first runs the main
// thread's countdown to its next look at the limits (which a search keeps)
// down to zero, then the new-game reset clears the table and the histories.
bool within_margin(const std::string& fen, bool chess960, int margin) {
  StateListPtr states = std::make_unique<StateList>(1);
  Position pos;
  if (!pos.set_from_fen(fen, chess960, &states->back(), nullptr)) return false;
  quietly([&] {
    search_nodes(pos, states, 1);
    wait_for_search_finished();
    new_game();
  });
  // The records stay with the pool, which searches the same position again.
  ScoreReport report = quietly([&] { search_nodes(pos, states, SearchNodes); });
  return !report.seen || (!report.mate && std::abs(report.cp) <= margin);
}

}  // namespace

bool genfens_command(std::istringstream& words) {
  GenfensRequest r;
  Book book;
  std::string error;
  if (!parse_request(words, r, error) ||
      (!r.book.empty() && !load_book(r.book, r.chess960, book, error))) {
    sync_println(Invalid + error);
    return r.quit;
  }
  if (r.count == 0) return r.quit;
  int plies = r.plies >= 0 ? r.plies : r.book.empty() ? DefaultPlies : 0;

  // One thread from a cleared state: the same command gives the same lines.
  int threads = static_cast<int>(option_value(OptionName::Threads));
  quietly([threads] {
    stop_search();
    if (threads != 1) set_option(OptionName::Threads, "1");
    new_game();
  });

  PseudoRandom random(first_state(r.seed));
  for (uint64_t i = 0; i < r.count; ++i) {
    std::string fen;
    for (int tries = 0; tries < TriesPerOpening && fen.empty(); ++tries) {
      fen = draw_candidate(r, book, plies, random);
      if (!fen.empty() && !within_margin(fen, r.chess960, r.margin)) fen.clear();
    }
    if (fen.empty()) {
      sync_println("info string No opening within the margin in " +
                   std::to_string(TriesPerOpening) + " tries; " + std::to_string(i) + " of " +
                   std::to_string(r.count) + " given");
      break;
    }
    sync_println("info string genfens " + fen);
  }

  // After a "quit" the program ends: the threads need not come back.
  if (!r.quit && threads != 1)
    quietly([threads] { set_option(OptionName::Threads, std::to_string(threads)); });
  return r.quit;
}

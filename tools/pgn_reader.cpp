/*
 * Splits PGN text into games with a scanner that looks one byte ahead. next() takes the bytes
 * through peek() and get(), which share one buffer, and leaves tags, comments, variations and
 * tokens to the helpers. The first damage found is noted in the game, and scanning goes on to a
 * result, to a tag after moves or to the end of the input, so the following call begins at the
 * next game. Names, values, comments and tokens beyond their bounds are read to their end but cut.
 */
#include "tools/pgn_reader.h"

#include <cstdio>

namespace {

// Bounds that no real game reaches; text beyond them is damaged or hostile.
constexpr size_t MaxPlies = 2000;
constexpr size_t MaxTags = 256;
constexpr size_t MaxTagText = 1024;
constexpr size_t MaxComment = 1024;
constexpr size_t MaxToken = 64;
constexpr int MaxVariationDepth = 64;

bool is_space(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool ends_token(int c) {
  return c == EOF || is_space(c) || c == '{' || c == '}' || c == '(' || c == ')' || c == '[' ||
         c == ']' || c == ';';
}
bool is_result(const std::string& t) {
  return t == "1-0" || t == "0-1" || t == "1/2-1/2" || t == "*";
}

// A move number ("12.", "12...") before a move, or alone.
std::string without_move_number(const std::string& token) {
  size_t i = 0;
  while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
  if (i == 0) return token;
  size_t dots = i;
  while (dots < token.size() && token[dots] == '.') ++dots;
  // Digits followed by anything but a dot are part of the token, so "0-0" stays whole. "12.e4"
  // gives "e4", and both "12..." and a bare "12" give an empty text.
  if (dots == i && dots != token.size()) return token;
  return token.substr(dots);
}

}  // namespace

std::string PgnGame::tag(const std::string& name) const {
  for (const auto& [key, value] : tags)
    if (key == name) return value;
  return "";
}

int PgnReader::peek() {
  if (begin == end) {
    // A read error is final: later calls give EOF without reading again.
    if (!read_error.empty()) return EOF;
    end = in.read(buffer, sizeof buffer, read_error);
    begin = 0;
    if (end == 0) return EOF;
    // A byte-order mark before the first game is not text.
    if (consumed == 0 && end >= 3 && static_cast<unsigned char>(buffer[0]) == 0xEF &&
        static_cast<unsigned char>(buffer[1]) == 0xBB &&
        static_cast<unsigned char>(buffer[2]) == 0xBF)
      begin = 3;
  }
  // The cast keeps a 0xFF byte apart from EOF, which is negative.
  return static_cast<unsigned char>(buffer[begin]);
}

int PgnReader::get() {
  int c = peek();
  if (c == EOF) return EOF;
  ++begin;
  ++consumed;
  // Lets next() take '%' as an escape only when it is the first byte of a line.
  at_line_start = c == '\n';
  return c;
}

void PgnReader::skip_line() {
  for (int c = get(); c != EOF && c != '\n'; c = get()) {
  }
}

// After "[": Name "value"]. False when the tag is not closed on its line.
bool PgnReader::read_tag(PgnGame& game) {
  std::string name, value;
  int c = get();
  while (c == ' ' || c == '\t') c = get();
  while (c != EOF && !is_space(c) && c != '"' && c != ']') {
    if (name.size() < MaxTagText) name += static_cast<char>(c);
    c = get();
  }
  while (c == ' ' || c == '\t') c = get();
  if (c != '"') {
    // When the newline is already taken, skipping would swallow the following line, which may hold
    // a good tag.
    if (c != '\n') skip_line();
    return false;
  }
  for (c = get(); c != '"'; c = get()) {
    // A backslash makes the next byte plain text, so \" does not end the value.
    if (c == '\\') c = get();
    if (c == EOF || c == '\n') return false;
    if (value.size() < MaxTagText) value += static_cast<char>(c);
  }
  c = get();
  while (c == ' ' || c == '\t') c = get();
  if (c != ']') {
    if (c != '\n') skip_line();
    return false;
  }
  if (game.tags.size() < MaxTags) game.tags.emplace_back(name, value);
  return true;
}

// After "{": the text up to "}". False when the input ends first.
bool PgnReader::read_comment(std::string& text) {
  for (int c = get(); c != '}'; c = get()) {
    if (c == EOF) return false;
    if (text.size() < MaxComment) text += static_cast<char>(c == '\n' || c == '\r' ? ' ' : c);
  }
  return true;
}

// After "(": up to the matching ")", comments included.
bool PgnReader::skip_variation() {
  int depth = 1;
  while (depth > 0) {
    int c = get();
    if (c == EOF || depth > MaxVariationDepth) return false;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    std::string ignored;
    if (c == '{' && !read_comment(ignored)) return false;
    if (c == ';') skip_line();
  }
  return true;
}

std::string PgnReader::read_token(int first) {
  std::string token(1, static_cast<char>(first));
  while (!ends_token(peek())) {
    int c = get();
    if (token.size() < MaxToken) token += static_cast<char>(c);
  }
  return token;
}

bool PgnReader::next(PgnGame& game) {
  game = PgnGame{};
  // last_commented starts as true so that a comment before the first move is dropped; back() on
  // the empty list would be undefined.
  bool any = false, in_moves = false, last_commented = true;
  auto damaged = [&game](const char* why) {
    if (game.damage.empty()) game.damage = why;
  };
  for (;;) {
    int c = peek();
    if (c == EOF) {
      // Blank space and "%" lines alone do not make a game, so trailing ones end the input
      // quietly.
      if (!any) return false;
      damaged("the move text ends without a result");
      return true;
    }
    if (at_line_start && c == '%') {
      skip_line();
      continue;
    }
    if (is_space(c)) {
      get();
      continue;
    }
    // Tags after moves: the next game began before this one's result.
    if (c == '[' && in_moves) {
      // The '[' has only been peeked at, so the next call still finds it and reads the whole tag.
      damaged("the move text ends without a result");
      return true;
    }
    get();
    any = true;
    if (c == '[') {
      if (!read_tag(game)) damaged("a tag is not closed on its line");
    } else if (c == '{') {
      std::string comment;
      if (!read_comment(comment)) damaged("a comment is not closed");
      if (!last_commented) game.moves.back().comment = comment;
      last_commented = true;
    } else if (c == '(') {
      if (!skip_variation()) damaged("a variation is not closed");
    } else if (c == ';') {
      skip_line();
    } else if (c == '$') {
      while (peek() >= '0' && peek() <= '9') get();
    } else if (c == ')' || c == ']' || c == '}') {
      damaged("a bracket closes what was not opened");
    } else {
      std::string token = read_token(c);
      if (is_result(token)) {
        game.termination = token;
        return true;
      }
      token = without_move_number(token);
      if (token.empty()) continue;
      in_moves = true;
      if (game.moves.size() >= MaxPlies) {
        damaged("more moves than any game has");
        continue;
      }
      game.moves.push_back({token, ""});
      last_commented = false;
    }
  }
}

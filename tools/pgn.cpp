/*
 * Turns a finished GameRecord and its header into PGN text: the tag pairs, an empty line, then the
 * wrapped moves with their comments and the result. pgn_text builds the move text apart from the
 * tags, so that append_token can measure line lengths from line_start.
 */
#include "tools/pgn.h"

namespace {

constexpr size_t LineLength = 79;

std::string tag(const char* name, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    // Quotes and backslashes inside a value would otherwise end or garble the quoted text.
    if (c == '"' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return std::string("[") + name + " \"" + escaped + "\"]\n";
}

// Appends a token to the move text, starting a new line before it would
// pass the line length.
void append_token(std::string& text, size_t& line_start, const std::string& token) {
  if (text.size() > line_start) {
    // The 1 is the joining space. After 75 characters a token of 3 still fits (79), one of 4
    // starts a new line. A token is never split, so a long comment may exceed the limit on its own
    // line.
    if (text.size() - line_start + 1 + token.size() > LineLength) {
      text += '\n';
      line_start = text.size();
    } else {
      text += ' ';
    }
  }
  text += token;
}

}  // namespace

const char* result_text(Outcome outcome) {
  switch (outcome) {
    case Outcome::WhiteWins: return "1-0";
    case Outcome::BlackWins: return "0-1";
    case Outcome::Draw: return "1/2-1/2";
    default: return "*";
  }
}

std::string pgn_text(const PgnHeader& header, const GameRecord& game,
                     const std::vector<std::string>& comments) {
  std::string result = result_text(header.verdict.outcome);
  std::string text = tag("Event", header.event) + tag("Site", "?") + tag("Date", header.date) +
                     tag("Round", std::to_string(header.round)) + tag("White", header.white) +
                     tag("Black", header.black) + tag("Result", result) +
                     tag("FEN", game.start_fen) + tag("SetUp", "1") +
                     tag("TimeControl", header.time_control) +
                     tag("PlyCount", std::to_string(game.san_moves.size())) +
                     tag("Termination", header.verdict.termination) + "\n";

  // The openings carry no move counters, so numbering starts at 1.
  bool white_to_move = game.start_fen.find(" w ") != std::string::npos;
  int number = 1;
  std::string moves;
  size_t line_start = 0;
  for (size_t i = 0; i < game.san_moves.size(); ++i) {
    if (white_to_move)
      append_token(moves, line_start, std::to_string(number) + ".");
    else if (i == 0)
      append_token(moves, line_start, std::to_string(number) + "...");
    append_token(moves, line_start, game.san_moves[i]);
    // comments may be shorter than the move list; the remaining moves then get none.
    if (i < comments.size() && !comments[i].empty())
      append_token(moves, line_start, "{" + comments[i] + "}");
    // The number grows after Black's move. A game that Black opens therefore reads "1... e5 2.
    // Nf3".
    if (!white_to_move) ++number;
    white_to_move = !white_to_move;
  }
  if (!header.verdict.reason.empty())
    append_token(moves, line_start, "{" + header.verdict.reason + "}");
  append_token(moves, line_start, result);
  return text + moves + "\n\n";
}

// One game as the runner keeps it: the board after every move, the moves in
// UCI and standard algebraic notation, and the rules that end a game on the
// board (mate, stalemate, repetition, the fifty-move rule, dead material).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "board/position.h"

enum class Outcome { None, WhiteWins, BlackWins, Draw };

struct Verdict {
  Outcome outcome = Outcome::None;
  std::string kind;         // for the summary: "checkmate", "stalemate", ...
  std::string reason;       // for the closing comment: "White mates", ...
  std::string termination;  // the PGN Termination tag
};

struct GameRecord {
  GameRecord() = default;
  GameRecord(const GameRecord&) = delete;
  GameRecord& operator=(const GameRecord&) = delete;

  // Sets up the opening; false when the text is not a playable position.
  bool start(const std::string& fen, bool chess960 = false);
  // Plays a legal move and records its notation.
  void play(Move m);
  // Called after every move: the verdict of the rules, or Outcome::None.
  Verdict judge() const;

  Position pos;
  std::deque<PositionState> states;
  std::vector<Key> keys;  // one per position, the opening first
  std::string start_fen;
  std::vector<std::string> uci_moves;
  std::vector<std::string> san_moves;
};

// The standard algebraic text of a legal move in the position, with "+" or "#".
std::string move_to_san(const Position& pos, Move m);

// The legal move that the standard algebraic text names, or NoMove when it
// names none or more than one. Check marks and "!?" annotations are ignored;
// "0-0" reads as "O-O", and the UCI form ("e2e4") is taken too.
Move move_from_san(const Position& pos, std::string text);

// Neither side can ever mate: bare kings, a single minor piece, or only
// bishops that all stand on squares of one colour.
bool insufficient_material(const Position& pos);

// Only the king is left to the side.
bool has_bare_king(const Position& pos, Color c);

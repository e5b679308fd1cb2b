// Squares, moves and scores as UCI text: "e4", "e2e4", "e7e8q"; castling as
// the king's destination in standard chess and as king takes rook in
// Chess960; "cp 46", "mate -3".
#pragma once

#include <string>

#include "board/position.h"

std::string square_to_text(Square s);
std::string move_to_text(Move m, bool chess960);
// The legal move of the position with this text, or NoMove.
Move move_from_text(const Position& pos, std::string text);
// Centipawns of the current end-game pawn value, or moves to mate (negative
// when the side to move is mated).
std::string score_to_text(Value v);

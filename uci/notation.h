// Conversions between moves, squares, scores and their UCI text.
#pragma once

#include <string>

#include "board/position.h"

std::string square_to_text(Square s);
std::string move_to_text(Move m, bool chess960);
Move move_from_text(const Position& pos, std::string text);
std::string score_to_text(Value v);

// Scores as UCI text; the move and square texts are the board's.
#pragma once

#include <string>

#include "board/notation.h"

std::string score_to_text(Value v);

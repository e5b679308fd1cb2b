// Static evaluation of a position from the side to move's point of view.
#pragma once

#include <string>

#include "board/position.h"

Value evaluate(const Position& pos);

// The term table printed by the "eval" command.
std::string trace_evaluation(const Position& pos);

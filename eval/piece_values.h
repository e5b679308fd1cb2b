// The piece values and piece-square tables are the board's; the evaluation
// reads them from there.
#pragma once

#include "board/piece_values.h"

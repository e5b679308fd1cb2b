// Who the engine is and what it runs on: the identity text of the start-up
// banner and of the "uci" answer, the system report and the processor line.
#pragma once

#include <string>

#include "uci/edition.h"

// "Tolmarin <edition>  " then the author credit: on its own "id author " line
// for the "uci" answer, after " by " (and with one more line break) otherwise.
std::string engine_identity(bool for_uci);
// Processor name, logical processors and installed memory, framed by blank lines.
std::string system_report();
// The hardware thread count that also gives the default of "Threads".
std::string processor_line();

// The monotonic millisecond clock of search timing and the benchmark.
#pragma once

#include <cstdint>

// Milliseconds since an arbitrary fixed point; never goes backwards.
int64_t now_ms();

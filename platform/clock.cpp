/*
 * Truncates the steady clock's reading to whole milliseconds, dropping any fraction.
 */
#include "platform/clock.h"

#include <chrono>

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

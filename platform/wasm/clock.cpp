#include "platform/clock.h"

#include <emscripten.h>

#include <atomic>

namespace {

// Each thread here is a worker, and each worker's performance.now() counts
// from that worker's own start. The runtime's correction for that is off by
// the time the message that started the thread took, so one thread could
// read a time before the search start that another wrote (a negative
// elapsed time, and a division by zero in the report). The time origin
// plus now() is the same clock in every worker of a page or process.
EM_JS(double, host_now_ms, (), { return performance.timeOrigin + performance.now(); });

// The latest time any thread has read: no thread reads an earlier one,
// whatever the hosts' clocks do between workers.
std::atomic<int64_t> latest{0};

}  // namespace

int64_t now_ms() {
  int64_t now = static_cast<int64_t>(host_now_ms());
  int64_t seen = latest.load(std::memory_order_relaxed);
  while (now > seen && !latest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return now > seen ? now : seen;
}

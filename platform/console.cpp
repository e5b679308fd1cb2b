/*
 * Hands each line to the installed sink, or to standard output when there is none. Printing and
 * swapping sinks hold the same non-recursive lock, so a sink must do neither.
 */
#include "platform/console.h"

#include <iostream>
#include <utility>

namespace {

ConsoleSink& current_sink() {
  static ConsoleSink sink;
  return sink;
}

}  // namespace

std::mutex& console_lock() {
  static std::mutex lock;
  return lock;
}

void sync_println(const std::string& text) {
  std::lock_guard<std::mutex> guard(console_lock());
  if (const ConsoleSink& sink = current_sink())
    sink(text);
  else
    std::cout << text << std::endl;
}

ConsoleSink set_console_sink(ConsoleSink sink) {
  std::lock_guard<std::mutex> guard(console_lock());
  return std::exchange(current_sink(), std::move(sink));
}

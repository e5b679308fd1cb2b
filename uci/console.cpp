/*
 * Serialises console output through one process-wide mutex, created on first use.
 */
#include "uci/console.h"

#include <iostream>

std::mutex& console_lock() {
  static std::mutex lock;
  return lock;
}

void sync_println(const std::string& text) {
  std::lock_guard<std::mutex> guard(console_lock());
  std::cout << text << std::endl;
}

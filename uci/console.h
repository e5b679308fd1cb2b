// The console lock: every line that more than one thread may write to standard
// output is written under it, one complete line per acquisition.
#pragma once

#include <mutex>
#include <string>

std::mutex& console_lock();

// Writes the text and an end of line (which flushes) under the console lock.
void sync_println(const std::string& text);

// The console: every line the engine writes for its user (UCI answers, search
// reports, the lines of the books, the tablebases and the hash table) goes
// through here, one whole line per call under one lock, so that lines of
// several threads never break into each other. The lines go to standard
// output on every system, the WebAssembly port included (its host carries
// them on), so the debug log copies every one; only the unit tests plug in a
// sink of their own, to read the lines.
#pragma once

#include <functional>
#include <mutex>
#include <string>

// Receives one line without its end of line; called under the console lock.
using ConsoleSink = std::function<void(const std::string& line)>;

// Held while a line is written; created on first use.
std::mutex& console_lock();

// Writes the text and an end of line (which flushes) under the console lock.
void sync_println(const std::string& text);

// Sends every later line to the sink; an empty sink restores standard output.
// Returns the sink it replaces (empty for standard output).
ConsoleSink set_console_sink(ConsoleSink sink);

// A chess program run as a child process and spoken to over pipes, line by
// line. Every read and write has a deadline, so a hung or dead engine can only
// cost the runner time, never block it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/clock.h"

struct EngineProcess {
  int pid = -1;
  int to_engine = -1;
  int from_engine = -1;
  int engine_errors = -1;
  std::string out_pending;
  std::string err_pending;
  int64_t started_at = 0;
  // The last lines sent and received, for the report of a fault.
  std::deque<std::string> transcript;
};

// Starts the program with its standard streams on pipes; on failure the text
// says why.
bool start_engine(EngineProcess& e, const std::string& path, std::string& error);

// Sends one line; false when the engine does not take it before the deadline
// or its input is closed (it died).
bool send_line(EngineProcess& e, const std::string& line);

enum class ReadStatus { Line, Timeout, Closed };

// The next line of the engine's standard output, waiting at most until the
// deadline (a now_ms value). Lines of its standard error go to the transcript.
ReadStatus read_line(EngineProcess& e, std::string& line, int64_t deadline);

// Waits up to the timeout for the process to end by itself, then kills it.
// Returns a description of how it ended ("exit 0", "killed by signal 11",
// "killed after hanging") and sets clean when it exited with status 0 on its own.
std::string finish_engine(EngineProcess& e, int timeout, bool& clean);

// Kills the process at once (a hung engine) and releases the pipes.
void kill_engine(EngineProcess& e);

bool engine_running(const EngineProcess& e);

// The transcript as text, one line per entry.
std::string transcript_text(const EngineProcess& e);

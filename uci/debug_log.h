// The debug transcript: while "Debug Log File" names an open file, every
// character read from standard input and written to standard output is also
// copied into it, each line marked ">> " (read) or "<< " (written).
#pragma once

#include <streambuf>
#include <string>

// Forwards to a wrapped stream buffer and copies every character that passes
// into the log buffer. It keeps no buffer of its own, so nothing is held back.
class Tie : public std::streambuf {
 public:
  Tie(std::streambuf* wrapped, std::streambuf* log_buffer)
      : wrapped(wrapped), log_buffer(log_buffer) {}

 protected:
  int sync() override;
  int_type underflow() override;
  int_type uflow() override;
  int_type overflow(int_type c) override;

 private:
  int_type log(int_type c, const char* prefix);

  std::streambuf* wrapped;
  std::streambuf* log_buffer;
};

// Change handler of "Debug Log File": a name while no log is open starts the
// log in that file (a regular file, emptied, or a new one; anything else
// prints "Failed to open " and the name at once); an empty name or "<empty>"
// ends an open log; a new name while a log is open does nothing.
void open_or_close_debug_log(const std::string& file_name);

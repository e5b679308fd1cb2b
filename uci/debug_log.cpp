#include "uci/debug_log.h"

#include <fstream>
#include <iostream>

namespace {

// Shared by both directions: a line of the transcript starts after a line
// break, whichever way the previous character went.
Tie::int_type last_logged = '\n';

struct DebugLog {
  std::ofstream file;
  std::streambuf* original_in = std::cin.rdbuf();
  std::streambuf* original_out = std::cout.rdbuf();
  Tie in_tie{original_in, file.rdbuf()};
  Tie out_tie{original_out, file.rdbuf()};
};

DebugLog& debug_log() {
  static DebugLog log;
  return log;
}

}  // namespace

int Tie::sync() {
  log_buffer->pubsync();
  return wrapped->pubsync();
}

Tie::int_type Tie::underflow() { return wrapped->sgetc(); }

Tie::int_type Tie::uflow() { return log(wrapped->sbumpc(), ">> "); }

Tie::int_type Tie::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return log(wrapped->sputc(traits_type::to_char_type(c)), "<< ");
}

// The character is passed on whatever the log makes of it: a full disk must
// not stop the engine from talking to its GUI.
Tie::int_type Tie::log(int_type c, const char* prefix) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return c;
  if (last_logged == '\n') log_buffer->sputn(prefix, 3);
  log_buffer->sputc(traits_type::to_char_type(c));
  last_logged = c;
  return c;
}

void start_logger(const std::string& file_name) {
  DebugLog& log = debug_log();
  if (!file_name.empty() && !log.file.is_open()) {
    log.file.open(file_name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!log.file.is_open()) return;
    std::cin.rdbuf(&log.in_tie);
    std::cout.rdbuf(&log.out_tie);
  } else if (file_name.empty() && log.file.is_open()) {
    std::cout.rdbuf(log.original_out);
    std::cin.rdbuf(log.original_in);
    log.file.close();
  }
}

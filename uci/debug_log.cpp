#include "uci/debug_log.h"

#include <iostream>

#include "platform/console.h"
#include "platform/regular_file.h"

namespace {

// Shared by both directions: a line of the transcript starts after a line
// break, whichever way the previous character went.
Tie::int_type last_logged = '\n';

// The log file's buffer: it collects the transcript and writes it out when
// full and whenever standard output is flushed (every line the engine
// prints), so the file is current while the GUI waits for an answer.
class LogFileBuffer : public std::streambuf {
 public:
  LogFileBuffer() { setp(buffer, buffer + sizeof buffer); }
  ~LogFileBuffer() override { close(); }

  bool is_open() const { return file.handle != -1; }

  // The same files as every other file option: a regular file or a new one;
  // a FIFO, a device or a folder is refused at once.
  bool open(const std::string& name) {
    std::string error;
    return create_regular_file(name, file, error);
  }

  void close() {
    sync();
    close_file(file);
  }

 protected:
  int sync() override {
    std::string error;
    // What cannot be written is dropped: a full disk must not stop the
    // engine from talking to its GUI.
    if (is_open() && pptr() > pbase()) write_file(file, pbase(), uint64_t(pptr() - pbase()), error);
    setp(buffer, buffer + sizeof buffer);
    return 0;
  }

  int_type overflow(int_type c) override {
    sync();
    if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
  }

 private:
  OutputFile file;
  char buffer[4096];
};

struct DebugLog {
  LogFileBuffer file;
  std::streambuf* original_in = std::cin.rdbuf();
  std::streambuf* original_out = std::cout.rdbuf();
  Tie in_tie{original_in, &file};
  Tie out_tie{original_out, &file};

  // The streams must not outlive the ties they pass through (an exit
  // without the closing call, after a fatal error).
  ~DebugLog() { stop(); }

  void stop() {
    if (!file.is_open()) return;
    std::cout.rdbuf(original_out);
    std::cin.rdbuf(original_in);
    file.close();
  }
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

void open_or_close_debug_log(const std::string& file_name) {
  DebugLog& log = debug_log();
  // "<empty>" closes the log, as it switches off a book.
  const bool closing = file_name.empty() || file_name == "<empty>";
  if (!closing && !log.file.is_open()) {
    if (!log.file.open(file_name)) {
      sync_println("Failed to open " + file_name);
      return;
    }
    std::cin.rdbuf(&log.in_tie);
    std::cout.rdbuf(&log.out_tie);
  } else if (closing) {
    log.stop();
  }
}

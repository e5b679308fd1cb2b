#include "platform/standard_streams.h"

#include <emscripten.h>
#include <emscripten/threading.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>

// The host (node's launcher, a web worker, a program using the package)
// hands the engine its input line by line and takes each output line as it
// is finished: standard input and output are lines passed to and from the
// host's JavaScript, not the host's own streams, which a browser lacks and
// which node can read only on its event loop.
namespace {

std::mutex input_lock;
std::condition_variable input_arrived;
std::deque<std::string> input_lines;
bool input_ended = false;

class HostInput : public std::streambuf {
 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    {
      std::unique_lock<std::mutex> lock(input_lock);
      input_arrived.wait(lock, [] { return !input_lines.empty() || input_ended; });
      if (input_lines.empty()) return traits_type::eof();
      line_ = std::move(input_lines.front());
      input_lines.pop_front();
    }
    line_.push_back('\n');
    setg(line_.data(), line_.data(), line_.data() + line_.size());
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string line_;
};

// Hands a finished line to the host's JavaScript on the host's own thread,
// without waiting for it; the host frees the copy. Lines reach the host in
// the order they are handed over, from whichever thread.
void pass_line_to_host(int stream, const std::string& line) {
  char* copy = static_cast<char*>(std::malloc(line.size() + 1));
  if (!copy) return;
  std::memcpy(copy, line.data(), line.size());
  copy[line.size()] = '\0';
  MAIN_THREAD_ASYNC_EM_ASM(
      {
        var text = UTF8ToString($1, $2);
        _free($1);
        if (Module['tolmarinPrint']) Module['tolmarinPrint']($0, text);
      },
      stream, copy, int(line.size()));
}

class HostOutput : public std::streambuf {
 public:
  explicit HostOutput(int stream) : stream_(stream) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::mutex> guard(lock_);
    put(traits_type::to_char_type(c));
    return c;
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    std::lock_guard<std::mutex> guard(lock_);
    for (std::streamsize i = 0; i < n; ++i) put(text[i]);
    return n;
  }

 private:
  void put(char c) {
    if (c != '\n') {
      pending_.push_back(c);
      return;
    }
    pass_line_to_host(stream_, pending_);
    pending_.clear();
  }

  int stream_;
  std::mutex lock_;
  std::string pending_;
};

HostInput host_input;
HostOutput host_output(1);
HostOutput host_errors(2);

}  // namespace

// The host's side: one line of input (without its line break), and the end
// of input, which the engine reads as "quit".
extern "C" EMSCRIPTEN_KEEPALIVE void tolmarin_send_line(const char* line) {
  {
    std::lock_guard<std::mutex> lock(input_lock);
    input_lines.emplace_back(line);
  }
  input_arrived.notify_all();
}

extern "C" EMSCRIPTEN_KEEPALIVE void tolmarin_end_input() {
  {
    std::lock_guard<std::mutex> lock(input_lock);
    input_ended = true;
  }
  input_arrived.notify_all();
}

void use_binary_standard_streams() {
  std::cin.rdbuf(&host_input);
  std::cout.rdbuf(&host_output);
  std::cerr.rdbuf(&host_errors);
}

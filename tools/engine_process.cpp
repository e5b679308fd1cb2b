/*
 * Runs a child program with its three standard streams on pipes and exchanges text lines with it.
 * start_engine fills the EngineProcess; send_line and read_line then work on it until
 * finish_engine or kill_engine reaps the child and closes the pipes. Bytes that arrive wait in
 * out_pending and err_pending until take_line cuts them into lines. Lines sent, lines read and
 * error output all pass through remember into one bounded transcript. A pid or descriptor of -1
 * means there is none.
 */
#include "tools/engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace {

constexpr size_t TranscriptLines = 4000;
constexpr size_t TranscriptLineLength = 2000;
// An engine that writes this much without a line end gets its text cut into
// lines, so a runaway writer cannot grow the buffer without bound.
constexpr size_t LongestLine = 1 << 16;
constexpr int WriteTimeout = 5000;

// An entry looks like "[125] > isready", with the milliseconds since the start in brackets. When
// the transcript is full the oldest entry goes, so the end of a conversation is what survives.
void remember(EngineProcess& e, const char* prefix, const std::string& line) {
  std::string entry(1, '[');
  entry.append(std::to_string(now_ms() - e.started_at)).append("] ").append(prefix);
  if (line.size() > TranscriptLineLength)
    entry.append(line, 0, TranscriptLineLength).append("...");
  else
    entry.append(line);
  e.transcript.push_back(std::move(entry));
  if (e.transcript.size() > TranscriptLines) e.transcript.pop_front();
}

// The reset to -1 turns a second call into a no-op; otherwise it could close a number the system
// has since given to another thread's pipe.
void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void close_pipes(EngineProcess& e) {
  close_fd(e.to_engine);
  close_fd(e.from_engine);
  close_fd(e.engine_errors);
}

// Takes one complete line off the front of the buffer, if there is one.
bool take_line(std::string& pending, std::string& line) {
  size_t end = pending.find('\n');
  if (end == std::string::npos) {
    // With 70000 bytes and no newline, the first 65536 become a line and 4464 stay pending.
    if (pending.size() < LongestLine) return false;
    end = LongestLine;
    line = pending.substr(0, end);
    pending.erase(0, end);
  } else {
    line = pending.substr(0, end);
    pending.erase(0, end + 1);
  }
  // Engines that end lines with "\r\n" would otherwise fail exact comparisons with words such as
  // "uciok".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Reads what the descriptor has; false at end of file or on an error.
bool drain(int fd, std::string& pending) {
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      pending.append(chunk, static_cast<size_t>(n));
      // A short read means the pipe is empty for now. After a full chunk the loop reads again,
      // which relies on the descriptor being non-blocking: with exactly 4096 bytes waiting, the
      // second read would otherwise hang.
      if (n < static_cast<ssize_t>(sizeof chunk)) return true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
}

void take_error_lines(EngineProcess& e) {
  std::string line;
  while (take_line(e.err_pending, line)) remember(e, "stderr: ", line);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    const char* name = strsignal(sig);
    return "killed by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
  }
  return "ended with status " + std::to_string(status);
}

}  // namespace

bool start_engine(EngineProcess& e, const std::string& path, std::string& error) {
  // Close-on-exec everywhere: engines started by other runner threads at the
  // same time must not inherit these pipes, or a dead engine's output would
  // never reach end of file.
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(in[0]), close(in[1]);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies made by dup2 do not carry close-on-exec, so the child keeps 0, 1 and 2 and loses
  // the original pipe ends.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // argv needs writable characters, hence the copy of the path.
  std::string program = path;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up the child's ends. If it kept out[1] open, reading would never reach
  // end of file after the child died.
  close(in[0]), close(out[1]), close(err[1]);
  // posix_spawn returns its error code instead of setting errno.
  if (rc != 0) {
    error = "cannot start " + path + ": " + std::strerror(rc);
    close(in[1]), close(out[0]), close(err[0]);
    return false;
  }

  // Replaces all earlier state, so a previous process must have been finished or killed before, or
  // its pid and descriptors would be lost. A failed start leaves e as it was.
  e = EngineProcess{};
  e.pid = pid;
  e.to_engine = in[1];
  e.from_engine = out[0];
  e.engine_errors = err[0];
  e.started_at = now_ms();
  // Only the parent's ends become non-blocking; the child's ends are separate and keep blocking as
  // ordinary programs expect.
  for (int fd : {e.to_engine, e.from_engine, e.engine_errors})
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return true;
}

bool send_line(EngineProcess& e, const std::string& line) {
  if (e.to_engine < 0) return false;
  // Recorded before writing, so the transcript shows the line even when the engine never takes it.
  remember(e, "> ", line);
  std::string text = line + "\n";
  size_t done = 0;
  int64_t deadline = now_ms() + WriteTimeout;
  while (done < text.size()) {
    ssize_t n = write(e.to_engine, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A closed reader arrives here as EPIPE only while the process ignores SIGPIPE; otherwise the
    // signal would end the caller.
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int64_t left = deadline - now_ms();
    if (left <= 0) return false;
    pollfd p{e.to_engine, POLLOUT, 0};
    // The result is not needed: the loop tries the write again and checks the deadline itself.
    poll(&p, 1, static_cast<int>(left));
  }
  return true;
}

ReadStatus read_line(EngineProcess& e, std::string& line, int64_t deadline) {
  for (;;) {
    // Buffered lines come first, so they are still delivered after the deadline or after the pipe
    // has closed.
    if (take_line(e.out_pending, line)) {
      remember(e, "< ", line);
      return ReadStatus::Line;
    }
    if (e.from_engine < 0) return ReadStatus::Closed;
    int64_t left = deadline - now_ms();
    if (left <= 0) return ReadStatus::Timeout;

    pollfd p[2] = {{e.from_engine, POLLIN, 0}, {e.engine_errors, POLLIN, 0}};
    // Once standard error is closed only the first entry is polled, and p[1] must not be looked
    // at.
    int n = poll(p, e.engine_errors >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno != EINTR) return ReadStatus::Closed;
    if (n <= 0) continue;
    if (e.engine_errors >= 0 && p[1].revents) {
      if (!drain(e.engine_errors, e.err_pending)) close_fd(e.engine_errors);
      take_error_lines(e);
    }
    if (p[0].revents && !drain(e.from_engine, e.out_pending)) {
      // The output ended: hand out what is left, then report the end.
      close_fd(e.from_engine);
      // The added newline lets take_line deliver an unfinished last line; the pass after that
      // finds from_engine at -1 and returns Closed.
      if (!e.out_pending.empty() && e.out_pending.back() != '\n') e.out_pending += '\n';
    }
  }
}

std::string finish_engine(EngineProcess& e, int timeout, bool& clean) {
  clean = false;
  if (e.pid < 0) return "not running";
  // An engine still waiting for input now sees end of file, which gives it a reason to exit.
  close_fd(e.to_engine);
  int64_t deadline = now_ms() + timeout;
  int status = 0;
  for (;;) {
    pid_t r = waitpid(e.pid, &status, WNOHANG);
    if (r == e.pid) break;
    // The child cannot be waited for any more, so its status is unknown and clean stays false.
    if (r < 0 && errno != EINTR) {
      e.pid = -1;
      close_pipes(e);
      return "lost";
    }
    if (now_ms() >= deadline) {
      kill(e.pid, SIGKILL);
      waitpid(e.pid, &status, 0);
      e.pid = -1;
      close_pipes(e);
      return "killed after hanging";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Whatever it wrote to standard error on the way out is worth keeping.
  if (e.engine_errors >= 0) {
    drain(e.engine_errors, e.err_pending);
    if (!e.err_pending.empty() && e.err_pending.back() != '\n') e.err_pending += '\n';
    take_error_lines(e);
  }
  e.pid = -1;
  close_pipes(e);
  // Reached only when the process ended without being killed here; exit 1 or a signal still gives
  // false.
  clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return describe_status(status);
}

// Also works when no process is left: it then just closes the remaining pipes. Waiting after
// SIGKILL reaps the child, so no zombie stays behind.
void kill_engine(EngineProcess& e) {
  if (e.pid >= 0) {
    kill(e.pid, SIGKILL);
    int status;
    while (waitpid(e.pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  e.pid = -1;
  close_pipes(e);
}

bool engine_running(const EngineProcess& e) { return e.pid >= 0; }

std::string transcript_text(const EngineProcess& e) {
  std::string text;
  for (const std::string& line : e.transcript) text += line + "\n";
  return text;
}

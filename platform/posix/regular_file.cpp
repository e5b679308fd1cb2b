#include "platform/regular_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_steps.h"

namespace {

std::string system_error() { return std::strerror(errno); }

// Under a file-size limit (ulimit -f) a write past it raises SIGXFSZ, which
// ends the process by default. Ignored, the write fails with EFBIG ("File
// too large") and the save reports it like any other failure. Set once, on
// the first write, so every writer is covered without a start-up step.
void ignore_file_size_signal() {
  static const bool ignored = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// The file a save replaces: the path itself or, when the path is a symbolic
// link, the file at the end of its chain (which need not exist yet: a
// dangling link names the file to create). Replacing the target keeps the
// link in place, as a user who linked the file to another disk expects. A
// relative link is read from the link's own folder; the text is handed to
// the kernel unnormalised, so ".." after a linked folder resolves as it does
// for the link itself.
bool resolve_links(const std::string& path, std::string& target, std::string& error) {
  constexpr int MaxHops = 40;  // the kernel's own limit for a path
  target = path;
  for (int hop = 0; hop < MaxHops; ++hop) {
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    char text[4096];
    ssize_t n = ::readlink(target.c_str(), text, sizeof text);
    if (n < 0) {
      error = system_error();
      return false;
    }
    if (n == 0 || static_cast<size_t>(n) == sizeof text) {
      error = std::strerror(ENAMETOOLONG);
      return false;
    }
    std::string next(text, static_cast<size_t>(n));
    size_t slash = target.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = target.substr(0, slash + 1) + next;
    target = next;
  }
  error = std::strerror(ELOOP);
  return false;
}

// Opens the path for the flags and keeps the descriptor only for a regular
// file, which info then describes; -1 otherwise, with the reason. The open
// is non-blocking: a FIFO would otherwise wait for its other end forever (a
// writer's open fails at once without a reader), and a device may wait for
// its hardware. Some hosts open without O_NONBLOCK whatever is asked (node's
// file system under WebAssembly), so the kind is looked at before the open
// too, and checked again on the descriptor.
int open_regular(const std::string& path, int flags, struct stat& info, std::string& error) {
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return -1;
  }
  int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = errno == ENXIO && (flags & O_WRONLY) ? "not a regular file" : system_error();
    return -1;
  }
  const bool known = ::fstat(fd, &info) == 0;
  if (!known || !S_ISREG(info.st_mode)) {
    error = known ? "not a regular file" : system_error();
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

bool open_regular_file(const std::string& path, InputFile& file, std::string& error) {
  file = InputFile{};
  struct stat info;
  int fd = open_regular(path, O_RDONLY, info, error);
  if (fd < 0) return false;
  file.handle = fd;
  file.size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  return true;
}

uint64_t read_file(InputFile& file, void* dest, uint64_t size, std::string& error) {
  char* out = static_cast<char*>(dest);
  uint64_t done = 0;
  while (file.handle >= 0 && done < size) {
    uint64_t left = size - done;
    size_t chunk = static_cast<size_t>(left < MaxFileChunk ? left : MaxFileChunk);
    ssize_t n = ::read(file.handle, out + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = system_error();
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  return done;
}

void close_file(InputFile& file) {
  if (file.handle >= 0) ::close(file.handle);
  file = InputFile{};
}

bool create_regular_file(const std::string& path, OutputFile& file, std::string& error) {
  file = OutputFile{};
  // Without O_TRUNC: nothing is emptied before the descriptor is known to be
  // a regular file.
  struct stat info;
  int fd = open_regular(path, O_WRONLY | O_CREAT, info, error);
  if (fd < 0) return false;
  if (::ftruncate(fd, 0) != 0) {
    error = system_error();
    ::close(fd);
    return false;
  }
  file.handle = fd;
  return true;
}

void close_file(OutputFile& file) {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file = OutputFile{};
}

int64_t write_some(intptr_t handle, const char* data, uint64_t size, std::string& error) {
  ignore_file_size_signal();
  for (;;) {
    ssize_t n = ::write(static_cast<int>(handle), data, static_cast<size_t>(size));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = system_error();
    return -1;
  }
}

bool find_save_target(const std::string& path, SaveTarget& target, std::string& error) {
  if (!resolve_links(path, target.name, error)) return false;
  struct stat info;
  target.exists = ::stat(target.name.c_str(), &info) == 0;
  if (target.exists && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  target.mode = target.exists ? static_cast<uint32_t>(info.st_mode & 07777) : 0;
  return true;
}

// O_EXCL, so that an existing file (or a link planted under the name) is
// never written through.
NewFile create_beside(SaveTarget& target, const std::string& suffix, intptr_t& handle,
                      std::string& error) {
  target.temp = target.name + suffix;
  int fd = ::open(target.temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    const bool exists = errno == EEXIST;
    error = system_error();
    return exists ? NewFile::Exists : NewFile::Failed;
  }
  // The replacement keeps the permissions the user gave the old file. A file
  // system without modes may refuse; the bytes matter more than the mode.
  if (target.exists) ::fchmod(fd, static_cast<mode_t>(target.mode));
  handle = fd;
  return NewFile::Created;
}

bool close_saved(intptr_t handle, bool sync, std::string& error) {
  const int fd = static_cast<int>(handle);
  bool ok = !sync || ::fsync(fd) == 0;
  if (!ok) error = system_error();
  if (::close(fd) != 0 && ok) {
    error = system_error();
    ok = false;
  }
  return ok;
}

bool rename_over(const SaveTarget& target, std::string& error) {
  if (::rename(target.temp.c_str(), target.name.c_str()) == 0) return true;
  error = system_error();
  return false;
}

void remove_temporary(const SaveTarget& target) { ::unlink(target.temp.c_str()); }

uint64_t process_number() { return static_cast<uint64_t>(::getpid()); }

#include "platform/regular_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The kernel moves at most about 2 GiB per call; stay well below.
constexpr uint64_t MaxChunk = uint64_t(1) << 30;

std::string system_error() { return std::strerror(errno); }

// Under a file-size limit (ulimit -f) a write past it raises SIGXFSZ, which
// ends the process by default. Ignored, the write fails with EFBIG ("File
// too large") and the save reports it like any other failure. Set once, on
// the first write, so every writer is covered without a start-up step.
void ignore_file_size_signal() {
  static const bool ignored = ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

bool write_all(int fd, const char* data, uint64_t size, std::string& error) {
  ignore_file_size_signal();
  while (size > 0) {
    size_t chunk = static_cast<size_t>(size < MaxChunk ? size : MaxChunk);
    ssize_t n = ::write(fd, data, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? system_error() : "nothing written";
      return false;
    }
    data += n;
    size -= static_cast<uint64_t>(n);
  }
  return true;
}

// A fresh file beside the target; O_EXCL so that an existing file (or a link
// planted under the name) is never written through.
int create_temporary(const std::string& path, std::string& temp, std::string& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = system_error();
  return -1;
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
    size_t chunk = static_cast<size_t>(left < MaxChunk ? left : MaxChunk);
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

bool write_file(OutputFile& file, const void* data, uint64_t size, std::string& error) {
  if (file.handle < 0) {
    error = "the file is not open";
    return false;
  }
  return write_all(static_cast<int>(file.handle), static_cast<const char*>(data), size, error);
}

void close_file(OutputFile& file) {
  if (file.handle >= 0) ::close(static_cast<int>(file.handle));
  file = OutputFile{};
}

bool replace_file(const std::string& path, const void* data, uint64_t size, std::string& error) {
  if (path.empty()) {
    error = "no file name";
    return false;
  }
  std::string target;
  if (!resolve_links(path, target, error)) return false;
  struct stat info;
  bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    error = "not a regular file";
    return false;
  }
  std::string temp;
  int fd = create_temporary(target, temp, error);
  if (fd < 0) return false;
  // The replacement keeps the permissions the user gave the old file. A file
  // system without modes may refuse; the bytes matter more than the mode.
  if (exists) ::fchmod(fd, info.st_mode & 07777);

  bool ok = write_all(fd, static_cast<const char*>(data), size, error);
  if (ok && ::fsync(fd) != 0) {
    error = system_error();
    ok = false;
  }
  if (::close(fd) != 0 && ok) {
    error = system_error();
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    error = system_error();
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

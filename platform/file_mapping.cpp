#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Opens only regular files. The open itself must not block: opening a FIFO
// for reading waits for a writer, and a device may wait for its hardware, so
// the kind is checked on the open descriptor before anything is read.
int open_for_mapping(const std::string& path, struct stat& info) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

}  // namespace

MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  struct stat info;
  int fd = open_for_mapping(path, info);
  if (fd < 0) {
    error = errno;
    return MapResult::CannotOpen;
  }
  if (info.st_size <= 0) {
    ::close(fd);
    return MapResult::EmptyFile;
  }

  size_t size = static_cast<size_t>(info.st_size);
  void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  error = view == MAP_FAILED ? errno : 0;
  // The mapping keeps its own reference to the file.
  ::close(fd);
  if (view == MAP_FAILED) return MapResult::MapFailed;

  ::madvise(view, size, MADV_RANDOM);
  out.data = static_cast<const uint8_t*>(view);
  out.size = size;
  return MapResult::Mapped;
}

void unmap_file(MappedFile& file) {
  if (file.data) ::munmap(const_cast<uint8_t*>(file.data), file.size);
  file = MappedFile{};
}

bool file_readable(const std::string& path) {
  struct stat info;
  int fd = open_for_mapping(path, info);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

const char* path_list_separators() { return ";:"; }

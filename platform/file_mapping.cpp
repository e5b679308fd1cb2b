#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

MapResult map_file(const std::string& path, MappedFile& out, int& error) {
  out = MappedFile{};
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MapResult::CannotOpen;

  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = errno;
    ::close(fd);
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
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

const char* path_list_separators() { return ";:"; }

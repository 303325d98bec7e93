#include "commands/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kir::commands {

UniqueFd::~UniqueFd() {
  close();
}

int UniqueFd::close() {
  if (fd_ < 0) return 0;
  int result = ::close(fd_);
  fd_ = -1;
  // After an interrupted close the descriptor is already released on Linux: never close twice.
  return result == 0 || errno == EINTR ? 0 : errno;
}

int open_file(const char* path, int flags, unsigned mode) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress at all: give up rather than spin
    data += written;
    size -= size_t(written);
  }
  return 0;
}

long read_some(int fd, char* data, size_t size) {
  ssize_t count;
  do {
    count = ::read(fd, data, size);
  } while (count < 0 && errno == EINTR);
  return long(count);
}

}  // namespace kir::commands

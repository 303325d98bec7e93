#include "commands/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "commands/file_io.hpp"
#include "commands/path_text.hpp"

namespace kir::commands {

int read_whole_file(const std::string& path, std::string& bytes) {
  bytes.clear();
  if (contains_nul(path)) return EINVAL;
  // Opened without waiting, so that a named pipe or a device in place of the file cannot hold
  // the command thread; only regular files are read.
  UniqueFd file(open_file(path.c_str(), O_RDONLY | O_NONBLOCK));
  if (!file.valid()) return errno;
  struct stat info;
  if (::fstat(file.get(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (!S_ISREG(info.st_mode)) return EINVAL;
  if (info.st_size > 0) bytes.reserve(size_t(info.st_size));
  char buffer[64 * 1024];
  for (;;) {
    long count = read_some(file.get(), buffer, sizeof buffer);
    if (count < 0) return errno;
    if (count == 0) return 0;
    bytes.append(buffer, size_t(count));
  }
}

}  // namespace kir::commands

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "commands/commands.hpp"
#include "commands/file_io.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

// Copies what is left of `from` into `to` with read and write, for file systems where the
// kernel cannot copy between the two files itself.
int copy_by_reading(int from, int to) {
  char buffer[128 * 1024];
  for (;;) {
    long count = read_some(from, buffer, sizeof buffer);
    if (count < 0) return errno;
    if (count == 0) return 0;
    if (int error = write_all(to, buffer, size_t(count))) return error;
  }
}

int copy_contents(int from, int to) {
  // The kernel copies in place (or shares extents) where it can; it answers 0 at the end, or
  // right away for files whose size it cannot tell, so the rest is always read to its end.
  for (;;) {
    ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EPERM || errno == EBADF || errno == ETXTBSY) {
      break;
    }
    return errno;
  }
  return copy_by_reading(from, to);
}

}  // namespace

// Copies the file `src` over `dst` with its permission bits; an existing `dst` is replaced.
Outcome copy_file(const std::string& src, const std::string& dst) {
  if (contains_nul(src) || contains_nul(dst)) return nul_in_path();
  UniqueFd from(open_file(src.c_str(), O_RDONLY));
  if (!from.valid()) return Outcome::failure(system_error_text(errno));
  struct stat source;
  if (::fstat(from.get(), &source) != 0) return Outcome::failure(system_error_text(errno));
  if (S_ISDIR(source.st_mode)) return Outcome::failure(system_error_text(EISDIR));
  mode_t mode = source.st_mode & 07777;

  // Opened without truncating first: truncating the source itself would destroy it.
  UniqueFd to(open_file(dst.c_str(), O_WRONLY | O_CREAT, mode));
  if (!to.valid()) return Outcome::failure(system_error_text(errno));
  struct stat target;
  if (::fstat(to.get(), &target) != 0) return Outcome::failure(system_error_text(errno));
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    return Outcome::failure("el origen y el destino son el mismo archivo");
  }
  if (S_ISREG(target.st_mode) && ::ftruncate(to.get(), 0) != 0) {
    return Outcome::failure(system_error_text(errno));
  }
  if (int error = copy_contents(from.get(), to.get())) {
    return Outcome::failure(system_error_text(error));
  }
  // Only a regular target takes the source's permissions (never a device such as /dev/null).
  if (S_ISREG(target.st_mode) && ::fchmod(to.get(), mode) != 0) {
    return Outcome::failure(system_error_text(errno));
  }
  if (int error = to.close()) return Outcome::failure(system_error_text(error));
  return Outcome::success();
}

}  // namespace kir::commands

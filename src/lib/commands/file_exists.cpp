#include <sys/stat.h>

#include <cerrno>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

// True for an existing file or folder (links followed); false when it or a folder on the way is
// missing. Any other failure, such as a folder without search permission, is an error.
Outcome file_exists(const std::string& path) {
  if (path.empty()) return Outcome::success(false);
  if (contains_nul(path)) return nul_in_path();
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return Outcome::success(true);
  if (errno == ENOENT || errno == ENOTDIR) return Outcome::success(false);
  return Outcome::failure(system_error_text(errno));
}

}  // namespace kir::commands

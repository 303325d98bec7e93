#include <unistd.h>

#include <cerrno>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

// Removes the file `path` (a read-only file in a writable folder too); a folder is not removed.
Outcome delete_file(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (::unlink(path.c_str()) != 0) return Outcome::failure(system_error_text(errno));
  return Outcome::success();
}

}  // namespace kir::commands

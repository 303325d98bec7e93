#include <cerrno>
#include <cstdio>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

// Renames or moves a file or folder, replacing an existing target file (or an empty folder when
// `from` is a folder). The move stays on one file system: across two it fails.
Outcome rename_file(const std::string& from, const std::string& to) {
  if (contains_nul(from) || contains_nul(to)) return nul_in_path();
  if (std::rename(from.c_str(), to.c_str()) != 0) return Outcome::failure(system_error_text(errno));
  return Outcome::success();
}

}  // namespace kir::commands

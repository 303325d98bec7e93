#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Removes the file `path` (a read-only file in a writable folder too); a folder is not removed.
Outcome delete_file(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (auto error = files::remove_file(path)) return Outcome::failure(error->text());
  return Outcome::success();
}

}  // namespace kir::commands

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// Creates the folder `path` and every missing folder above it; one that exists counts as made.
Outcome ensure_dir(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (auto error = files::create_folders(path)) return Outcome::failure(error->text());
  return Outcome::success();
}

}  // namespace kir::commands

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/files.hpp"

namespace kir::commands {

// True for an existing file or folder (links followed); false when it or a folder on the way is
// missing. Any other failure, such as a folder without search permission, is an error.
Outcome file_exists(const std::string& path) {
  if (path.empty()) return Outcome::success(false);
  if (contains_nul(path)) return nul_in_path();
  auto found = files::exists(path);
  if (!found.ok()) return Outcome::failure(found.error.text());
  return Outcome::success(*found.value);
}

}  // namespace kir::commands

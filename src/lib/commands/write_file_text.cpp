#include <fcntl.h>

#include <cerrno>

#include "commands/commands.hpp"
#include "commands/file_io.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

// Writes `content` (UTF-8, no byte-order mark) as the whole content of `path`, creating the file
// or truncating it. The folder must exist.
Outcome write_file_text(const std::string& path, const std::string& content) {
  if (contains_nul(path)) return nul_in_path();
  UniqueFd file(open_file(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666));
  if (!file.valid()) return Outcome::failure(system_error_text(errno));
  if (int error = write_all(file.get(), content.data(), content.size())) {
    return Outcome::failure(system_error_text(error));
  }
  if (int error = file.close()) return Outcome::failure(system_error_text(error));
  return Outcome::success();
}

}  // namespace kir::commands

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "commands/commands.hpp"
#include "commands/path_text.hpp"
#include "core/system_error.hpp"

namespace kir::commands {

namespace {

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder above `path`: its last component and the separators around it removed. Empty when
// nothing is left above (a single relative component, or the root itself).
std::string parent_of(std::string_view path) {
  if (path.empty()) return {};
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.find_last_of('/', end - 1);
  if (slash == std::string_view::npos) return {};
  size_t parent_end = slash;
  while (parent_end > 0 && path[parent_end - 1] == '/') --parent_end;
  if (parent_end == 0) return path[0] == '/' ? std::string("/") : std::string();
  return std::string(path.substr(0, parent_end));
}

// Creates `path`, first creating what is missing above it. A folder that already exists, or that
// another program creates meanwhile, counts as created. Answers 0 or the errno of the failure.
int create_folders(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    std::string parent = parent_of(path);
    if (parent.empty() || parent == path) return error;
    if (int parent_error = create_folders(parent)) return parent_error;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    error = errno;
  }
  if (is_directory(path)) return 0;
  return error;
}

}  // namespace

Outcome ensure_dir(const std::string& path) {
  if (contains_nul(path)) return nul_in_path();
  if (int error = create_folders(path)) return Outcome::failure(system_error_text(error));
  return Outcome::success();
}

}  // namespace kir::commands

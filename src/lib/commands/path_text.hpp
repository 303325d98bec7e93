// Checks the file commands make on a path text before handing it to the system.
#pragma once

#include <string>
#include <string_view>

#include "core/files.hpp"
#include "core/outcome.hpp"

namespace kir::commands {

// The system takes paths as NUL-terminated strings, so a path holding a NUL would silently name
// a different, shorter path. Such a path is refused before the system is called.
inline bool contains_nul(std::string_view path) {
  return path.find('\0') != std::string_view::npos;
}

inline Outcome nul_in_path() {
  return Outcome::failure("la ruta contiene un carácter nulo");
}

// The folder path as passed and an entry's name, with one native separator ("/" here) between
// them unless the path ends in "/" or in a backslash (the separator of stored locations).
inline std::string join_path(std::string_view folder, std::string_view name) {
  std::string full(folder);
  if (!full.empty() && full.back() != '/' && full.back() != '\\') full += files::separator();
  full += name;
  return full;
}

// The readers of the user's music take absolute paths only (by the system's own rule): a
// relative path would depend on the host's working folder, which the page knows nothing of.
inline bool is_absolute_path(std::string_view path) {
  return files::is_absolute(path);
}

inline Outcome not_absolute(std::string_view path) {
  return Outcome::failure("La ruta no es absoluta: " + std::string(path));
}

}  // namespace kir::commands

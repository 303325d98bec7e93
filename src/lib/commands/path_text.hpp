// Checks the file commands make on a path text before handing it to the system.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace kir::commands

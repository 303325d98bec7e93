// The parts of the file layer that are the same on every system.
#include "core/files.hpp"

#include "core/system_error.hpp"

namespace kir::files {

std::string Error::text() const {
  if (code == kSameFile) return "el origen y el destino son el mismo archivo";
  if (code == kThroughLink) return "no se escribe a través de un enlace: " + path;
  if (code == kNotRegular) return "no es un archivo común: " + path;
  return system_error_text(code);
}

}  // namespace kir::files

// The parts of the file layer that are the same on every system.
#include "core/files.hpp"

#include "core/system_error.hpp"

namespace kir::files {

// Turns a failure's code into its message: the layer's own negative codes are matched first, and
// any other code is passed on as a system error number, without the path.
std::string Error::text() const {
  if (code == kSameFile) return "el origen y el destino son el mismo archivo";
  if (code == kThroughLink) return "no se escribe a través de un enlace: " + path;
  if (code == kNotRegular) return "no es un archivo común: " + path;
  if (code == kHeldDatabase)
    return "la base de datos está abierta en el programa; solo se copia a través de SQLite: " +
           path;
  if (code == kTooLarge)
    return "el archivo es demasiado grande para leerlo entero (más de 1 GiB): " + path;
  // The figure is fixed text, so it must change together with kLargestUnsizedRead (64 << 20
  // bytes).
  if (code == kUnsizedTooLarge)
    return "el archivo no informa su tamaño y pasa de 64 MiB al leerlo; no se lee entero: " + path;
  // A new refusal code without a branch above would end up here.
  return system_error_text(code);
}

}  // namespace kir::files

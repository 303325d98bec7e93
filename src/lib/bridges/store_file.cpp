#include "bridges/store_file.hpp"

#include "core/files.hpp"

namespace kir {
namespace {

// nlohmann's messages begin with "[json.exception.parse_error.101] "; the rest is what matters.
std::string parse_detail(const std::string& what) {
  auto close = what.find("] ");
  return close == std::string::npos ? what : what.substr(close + 2);
}

}  // namespace

std::optional<std::string> store_name_problem(const std::string& name) {
  if (name.empty()) return "el nombre del almacén está vacío";
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos || name == ".") {
    return "nombre de almacén no válido: " + name;
  }
  return std::nullopt;
}

std::string store_file_text(const ordered_json& data) {
  return data.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

StoreRead read_store_file(const std::string& path) {
  StoreRead result;
  auto file = files::read_whole(path);
  if (!file.ok() && file.error.missing()) return result;  // a store never saved is empty
  if (!file.ok()) {
    result.ok = false;
    result.error = "no se pudo leer el almacén " + path + ": " + file.error.text();
    return result;
  }
  try {
    ordered_json parsed = ordered_json::parse(*file.value);
    if (!parsed.is_object()) {
      result.ok = false;
      result.error = "el almacén " + path + " no contiene un objeto JSON; no se modifica";
      return result;
    }
    result.data = std::move(parsed);
  } catch (const ordered_json::parse_error& e) {
    result.ok = false;
    result.error = "el almacén " + path + " no es JSON válido (" + parse_detail(e.what()) +
                   "); no se modifica";
  }
  return result;
}

std::optional<std::string> write_store_file(const std::string& path, const ordered_json& data) {
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) files::create_folders(path.substr(0, slash));
  // Owner-only whatever the umask: the file may hold a login token.
  if (auto error = files::replace_atomically(path, store_file_text(data), 0600)) {
    return "no se pudo guardar el almacén " + path + ": " + error->text();
  }
  return std::nullopt;
}

}  // namespace kir

/*
 * Reads and writes the JSON file behind one store. Both directions apply the same size limit and
 * answer problems as texts instead of throwing them on purpose. A read passes through size,
 * syntax, depth and top-level type in that order, and its data is filled in after the last check.
 * A missing file counts as an empty store, not as an error.
 */
#include "bridges/store_file.hpp"

#include "core/files.hpp"
#include "core/grants.hpp"
#include "core/json_parse.hpp"

namespace kir {
namespace {

// Whole megabytes, rounded down: 16 * 1024 * 1024 gives "16 MB".
std::string megabytes(size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB";
}

}  // namespace

std::optional<std::string> store_name_problem(const std::string& name) {
  if (name.empty()) return "el nombre del almacén está vacío";
  // ".." is refused anywhere in the name, so "a..b" fails too.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name.find("..") != std::string::npos || name.find('\0') != std::string::npos || name == ".") {
    return "nombre de almacén no válido: " + name;
  }
  // The host's own list of granted folders lives beside the stores.
  if (name == Grants::kFileName) return "nombre de almacén reservado por el programa: " + name;
  return std::nullopt;
}

std::string store_file_text(const ordered_json& data) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return data.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

StoreRead read_store_file(const std::string& path) {
  StoreRead result;
  // Leaves `data` as the empty object it started as.
  auto refuse = [&](std::string error) {
    result.ok = false;
    result.error = std::move(error);
    return result;
  };
  const std::string too_large =
      "el almacén " + path + " pasa de " + megabytes(kMaxStoreFileBytes) + "; no se modifica";
  // A file past the limit is refused before it is read into memory.
  auto info = files::stat(path);
  // Any other stat failure falls through to the read, whose error is the one reported.
  if (!info.ok() && info.error.missing()) return result;  // a store never saved is empty
  if (info.ok() && info.value->is_file && info.value->size > kMaxStoreFileBytes) {
    return refuse(too_large);
  }
  auto file = files::read_whole(path);
  // The file may vanish between the stat and the read.
  if (!file.ok() && file.error.missing()) return result;
  if (!file.ok()) return refuse("no se pudo leer el almacén " + path + ": " + file.error.text());
  // Checked again on the bytes really read, since the file may have grown after the stat.
  if (file.value->size() > kMaxStoreFileBytes) return refuse(too_large);
  // The top-level object is one level more than the values it holds.
  JsonParse parsed = parse_json_bounded(*file.value, kMaxStoreNesting + 1);
  if (parsed.problem == JsonParse::Problem::syntax) {
    return refuse("el almacén " + path + " no es JSON válido (" + parsed.detail +
                  "); no se modifica");
  }
  if (parsed.problem == JsonParse::Problem::too_deep) {
    return refuse("el almacén " + path + " anida valores a más de " +
                  std::to_string(kMaxStoreNesting) + " niveles; no se modifica");
  }
  if (!parsed.value.is_object()) {
    return refuse("el almacén " + path + " no contiene un objeto JSON; no se modifica");
  }
  result.data = std::move(parsed.value);
  return result;
}

std::optional<std::string> write_store_file(const std::string& path, const ordered_json& data) {
  const std::string text = store_file_text(data);
  // Measured on the indented text, before the disk is touched, so a refusal leaves the old file as
  // it was.
  if (text.size() > kMaxStoreFileBytes) {
    return "el almacén " + path + " pasaría de " + megabytes(kMaxStoreFileBytes) + "; no se guarda";
  }
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) files::create_folders(path.substr(0, slash));
  // Owner-only whatever the umask: the file may hold a login token.
  if (auto error = files::replace_atomically(path, text, 0600)) {
    return "no se pudo guardar el almacén " + path + ": " + error->text();
  }
  return std::nullopt;
}

}  // namespace kir

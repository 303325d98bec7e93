#include "bridges/fs_ops.hpp"

#include <limits>
#include <new>

#include "core/base64.hpp"
#include "core/file_answer.hpp"
#include "core/files.hpp"
#include "core/system_error.hpp"
#include "core/utf8.hpp"

namespace kir::fs_bridge {
namespace {

// A request that cannot be carried out; its text is the answer.
struct Refusal {
  std::string text;
};

std::string path_field(const json& operation, const char* key) {
  auto it = operation.find(key);
  if (it == operation.end() || !it->is_string()) {
    throw Refusal{std::string("falta la ruta `") + key + "`"};
  }
  std::string path = it->get<std::string>();
  if (path.empty()) throw Refusal{"la ruta está vacía"};
  // The system takes NUL-terminated paths: one holding a NUL would name a shorter path.
  if (path.find('\0') != std::string::npos) throw Refusal{"la ruta contiene un carácter nulo"};
  // A relative path would depend on the folder the process happened to start in.
  if (!files::is_absolute(path)) throw Refusal{"la ruta no es absoluta: " + path};
  return path;
}

// The path of a field that the request changes, refused unless `grants` allows the change.
std::string changed_path(const json& operation, const char* key, const Grants& grants,
                         Change change) {
  std::string path = path_field(operation, key);
  if (auto refused = grants.check(path, change)) throw Refusal{*refused};
  return path;
}

bool flag_field(const json& operation, const char* key) {
  auto it = operation.find(key);
  return it != operation.end() && it->is_boolean() && it->get<bool>();
}

const std::string& text_field(const json& operation, const char* key) {
  auto it = operation.find(key);
  if (it == operation.end() || !it->is_string()) {
    throw Refusal{std::string("falta el campo `") + key + "`"};
  }
  return *it->get_ptr<const std::string*>();
}

// The layer's failure, answered with the system's text.
void fail_on(const files::Status& status) {
  if (status) throw Refusal{status->text()};
}

template <class T>
T value_or_fail(files::Result<T> result) {
  if (!result.ok()) throw Refusal{result.error.text()};
  return std::move(*result.value);
}

std::string read_whole(const std::string& path) {
  return value_or_fail(files::read_whole(path));
}

// Creates or truncates the file (or appends to it) and writes the bytes; with `sync` they are on
// the disk before the answer. No folder is made.
void write_file_bytes(const std::string& path, std::string_view bytes, bool append, bool sync) {
  files::WriteOptions options;
  options.append = append;
  options.sync = sync;
  fail_on(files::write_all(path, bytes, options));
}

Outcome read_dir(const json& operation) {
  auto entries = value_or_fail(files::list(path_field(operation, "path")));
  ordered_json list = ordered_json::array();
  for (const files::Entry& e : entries) {
    list.push_back({{"name", e.name},
                    {"isFile", e.is_file},
                    {"isDirectory", e.is_directory},
                    {"isSymlink", e.is_symlink}});
  }
  return Outcome::success(std::move(list));
}

// Size, time and kind of what the path names, links followed; isSymlink tells whether the path
// itself is a link.
Outcome stat_path(const json& operation) {
  files::Info info = value_or_fail(files::stat(path_field(operation, "path")));
  return Outcome::success(ordered_json{
      {"size", static_cast<int64_t>(info.size)},
      {"mtime", info.mtime_ms},
      {"isFile", info.is_file},
      {"isDirectory", info.is_directory},
      {"isSymlink", info.is_symlink},
      {"readonly", info.readonly},
  });
}

// The first bytes of a file, at most `count` of them (fewer when the file is shorter).
std::string read_head(const std::string& path, size_t count) {
  files::ReadOnlyFile file(path);
  fail_on(file.error());
  std::string bytes(count, '\0');
  size_t have = 0;
  while (have < count) {
    int64_t got = file.read_at(have, bytes.data() + have, count - have);
    if (got < 0) throw Refusal{"no se pudo leer el archivo: " + path};
    if (got == 0) break;
    have += size_t(got);
  }
  bytes.resize(have);
  return bytes;
}

// A file's first bytes ({head: N}) are asked for to tell what it is without reading it whole.
constexpr int64_t kMostHeadBytes = 64 * 1024;

Outcome read_file(const json& operation) {
  const std::string path = path_field(operation, "path");
  // {binary: true}: the bytes as they are, for the bulk path, left in the file until they go.
  auto binary = operation.find("binary");
  if (binary != operation.end() && binary->is_boolean() && binary->get<bool>()) {
    return file_bytes_answer(path);
  }
  std::string bytes;
  auto head = operation.find("head");
  if (head != operation.end() && !head->is_null()) {
    if (!head->is_number_integer() || head->get<int64_t>() < 1 ||
        head->get<int64_t>() > kMostHeadBytes) {
      throw Refusal{"`head` debe ser un entero entre 1 y 65536"};
    }
    bytes = read_head(path, size_t(head->get<int64_t>()));
  } else {
    bytes = read_whole(path);
  }
  std::string encoded = base64_encode(bytes);
  bytes = std::string();  // a large file is held once less
  // Base64 needs no escaping: the answer is written as JSON text directly.
  std::string answer;
  answer.reserve(encoded.size() + 2);
  answer += '"';
  answer += encoded;
  answer += '"';
  return Outcome::success_raw(std::move(answer));
}

Outcome read_text_file(const json& operation) {
  std::string text = replace_invalid_utf8(read_whole(path_field(operation, "path")));
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // a byte order mark is not text
  return Outcome::success(std::move(text));
}

Outcome write_file(const json& operation, const Grants& grants) {
  const std::string path = changed_path(operation, "path", grants, Change::write);
  auto bytes = base64_decode(text_field(operation, "data"));
  if (!bytes) throw Refusal{"los datos no son base64 válido"};
  write_file_bytes(path, *bytes, flag_field(operation, "append"), flag_field(operation, "sync"));
  return Outcome::success();
}

Outcome write_text_file(const json& operation, const Grants& grants) {
  const std::string path = changed_path(operation, "path", grants, Change::write);
  write_file_bytes(path, text_field(operation, "text"), flag_field(operation, "append"),
                   flag_field(operation, "sync"));
  return Outcome::success();
}

Outcome create(const json& operation, const Grants& grants) {
  write_file_bytes(changed_path(operation, "path", grants, Change::write), {}, false, false);
  return Outcome::success();
}

Outcome exists(const json& operation) {
  return Outcome::success(value_or_fail(files::exists(path_field(operation, "path"))));
}

// Copies the bytes and the permission bits, replacing the target.
Outcome copy_file(const json& operation, const Grants& grants) {
  const std::string from = path_field(operation, "from");
  const std::string to = changed_path(operation, "to", grants, Change::write);
  auto status = files::copy(from, to, flag_field(operation, "sync"));
  if (status && status->code == files::kSameFile) throw Refusal{status->text() + ": " + to};
  fail_on(status);
  return Outcome::success();
}

// The new name is made durable (its folder flushed) before the answer: a file written and then
// renamed into place is whole after a power cut.
Outcome rename_path(const json& operation, const Grants& grants) {
  const std::string from = changed_path(operation, "from", grants, Change::remove);
  const std::string to = changed_path(operation, "to", grants, Change::write);
  fail_on(files::rename(from, to, true));
  return Outcome::success();
}

// A file or link is unlinked (a link's target is left alone); a folder is removed only when
// empty, or with everything inside when `recursive` is set.
Outcome remove_path(const json& operation, const Grants& grants) {
  fail_on(files::remove(changed_path(operation, "path", grants, Change::remove),
                        flag_field(operation, "recursive")));
  return Outcome::success();
}

Outcome truncate_file(const json& operation, const Grants& grants) {
  const std::string path = changed_path(operation, "path", grants, Change::write);
  int64_t length = 0;
  auto it = operation.find("len");
  if (it != operation.end() && !it->is_null()) {
    if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0)) {
      throw Refusal{"la longitud debe ser un entero no negativo"};
    }
    if (it->is_number_unsigned() &&
        it->get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max())) {
      throw Refusal{"la longitud debe ser un entero no negativo"};
    }
    length = it->get<int64_t>();
  }
  fail_on(files::truncate(path, uint64_t(length)));
  return Outcome::success();
}

Outcome paths(const Settings& settings) {
  return Outcome::success(ordered_json{
      {"appDataDir", settings.app_data_dir},
      {"appCacheDir", settings.app_cache_dir},
      {"homeDir", files::home_folder()},
      {"separator", files::separator()},
  });
}

// Whether the page may write a file at the path: a flow asks before it offers to write there,
// so that a folder granted in no dialog yet can be confirmed through one.
Outcome may_write(const json& operation, const Grants& grants) {
  return Outcome::success(grants.allows_write(path_field(operation, "path")));
}

}  // namespace

Outcome run(const json& operation, const Settings& settings, const Grants& grants) {
  const std::string op = operation.value("op", "");
  try {
    if (op == "read_dir") return read_dir(operation);
    if (op == "stat") return stat_path(operation);
    if (op == "read_file") return read_file(operation);
    if (op == "read_text_file") return read_text_file(operation);
    if (op == "write_file") return write_file(operation, grants);
    if (op == "write_text_file") return write_text_file(operation, grants);
    if (op == "create") return create(operation, grants);
    if (op == "exists") return exists(operation);
    if (op == "copy_file") return copy_file(operation, grants);
    if (op == "rename") return rename_path(operation, grants);
    if (op == "remove") return remove_path(operation, grants);
    if (op == "truncate") return truncate_file(operation, grants);
    if (op == "paths") return paths(settings);
    if (op == "may_write") return may_write(operation, grants);
    return Outcome::failure("operación desconocida del sistema de archivos: " + op);
  } catch (const Refusal& refusal) {
    return Outcome::failure(refusal.text);
  } catch (const std::bad_alloc&) {
    return Outcome::failure(system_error_text(out_of_memory_code()));
  }
}

}  // namespace kir::fs_bridge

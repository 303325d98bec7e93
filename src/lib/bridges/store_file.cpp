#include "bridges/store_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/json_parse.hpp"
#include "core/system_error.hpp"

namespace kir {
namespace {

std::string folder_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Reads the whole file, but no more than `limit` + 1 bytes (enough to tell that it is too large);
// answers the errno of the failure, 0 on success.
int read_all(const std::string& path, std::string& out, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char buffer[65536];
  while (out.size() <= limit) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int code = errno;
      ::close(fd);
      return code;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

int write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

std::string megabytes(size_t bytes) {
  return std::to_string(bytes / (1024 * 1024)) + " MB";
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
  std::string text;
  int code = read_all(path, text, kMaxStoreFileBytes);
  if (code == ENOENT) return result;  // a store that was never saved is empty
  auto refuse = [&](std::string error) {
    result.ok = false;
    result.error = std::move(error);
    return result;
  };
  if (code != 0) {
    return refuse("no se pudo leer el almacén " + path + ": " + system_error_text(code));
  }
  if (text.size() > kMaxStoreFileBytes) {
    return refuse("el almacén " + path + " pasa de " + megabytes(kMaxStoreFileBytes) +
                  "; no se modifica");
  }
  // The top-level object is one level more than the values it holds.
  JsonParse parsed = parse_json_bounded(text, kMaxStoreNesting + 1);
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
  const std::string folder = folder_of(path);
  auto failed = [&](int code) {
    return "no se pudo guardar el almacén " + path + ": " + system_error_text(code);
  };
  const std::string text = store_file_text(data);
  if (text.size() > kMaxStoreFileBytes) {
    return "el almacén " + path + " pasaría de " + megabytes(kMaxStoreFileBytes) + "; no se guarda";
  }
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);

  std::string temp = folder + "/." + file_name_of(path) + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp.data());  // created with mode 0600
  if (fd < 0) return failed(errno);
  ::fchmod(fd, 0600);  // whatever the umask: the file may hold a login token
  int code = write_all(fd, text);
  if (code == 0 && ::fsync(fd) != 0) code = errno;
  if (::close(fd) != 0 && code == 0) code = errno;
  if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return failed(code);
  }
  // Make the rename itself durable.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return std::nullopt;
}

}  // namespace kir

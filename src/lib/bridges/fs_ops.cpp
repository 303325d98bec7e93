#include "bridges/fs_ops.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <new>
#include <vector>

#include "core/base64.hpp"
#include "core/system_error.hpp"

namespace kir::fs_bridge {
namespace {

// A request that cannot be carried out; its text is the answer.
struct Refusal {
  std::string text;
};

[[noreturn]] void fail_errno(int code) {
  throw Refusal{system_error_text(code)};
}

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
  if (path.front() != '/') throw Refusal{"la ruta no es absoluta: " + path};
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

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failure to write back (a full disk over NFS) is reported.
  int close() {
    int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

int open_or_fail(const std::string& path, int flags, mode_t mode = 0) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) fail_errno(errno);
  return fd;
}

std::string read_whole(const std::string& path) {
  Fd fd(open_or_fail(path, O_RDONLY));
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) fail_errno(errno);
  if (S_ISDIR(info.st_mode)) fail_errno(EISDIR);
  std::string bytes;
  // Files whose size the system does not know (such as those of /proc) are read to the end.
  size_t capacity = info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 65536;
  bytes.resize(capacity);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  bytes.resize(used);
  return bytes;
}

void write_whole(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    done += static_cast<size_t>(n);
  }
}

// Creates or truncates the file (or appends to it) and writes the bytes. No folder is made.
void write_file_bytes(const std::string& path, std::string_view bytes, bool append) {
  Fd fd(open_or_fail(path, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666));
  write_whole(fd.get(), bytes);
  if (fd.close() != 0) fail_errno(errno);
}

int64_t mtime_ms(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

Outcome read_dir(const json& operation) {
  const std::string path = path_field(operation, "path");
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) fail_errno(errno);
  struct Entry {
    std::string name;
    bool is_file, is_directory, is_symlink;
  };
  std::vector<Entry> entries;
  const int dir_fd = ::dirfd(dir);
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    Entry entry{name, false, false, false};
    unsigned char type = item->d_type;
    if (type == DT_UNKNOWN) {
      struct stat own;
      if (::fstatat(dir_fd, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
      type = S_ISLNK(own.st_mode)   ? DT_LNK
             : S_ISDIR(own.st_mode) ? DT_DIR
             : S_ISREG(own.st_mode) ? DT_REG
                                    : DT_UNKNOWN;
    }
    if (type == DT_LNK) {
      entry.is_symlink = true;
      struct stat target;  // a dangling link is neither a file nor a folder
      if (::fstatat(dir_fd, name.c_str(), &target, 0) == 0) {
        entry.is_file = S_ISREG(target.st_mode);
        entry.is_directory = S_ISDIR(target.st_mode);
      }
    } else {
      entry.is_file = type == DT_REG;
      entry.is_directory = type == DT_DIR;
    }
    entries.push_back(std::move(entry));
    errno = 0;
  }
  int code = errno;
  ::closedir(dir);
  if (code != 0) fail_errno(code);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  ordered_json list = ordered_json::array();
  for (const Entry& e : entries) {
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
  const std::string path = path_field(operation, "path");
  struct stat info, own;
  if (::stat(path.c_str(), &info) != 0) fail_errno(errno);
  bool is_symlink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return Outcome::success(ordered_json{
      {"size", static_cast<int64_t>(info.st_size)},
      {"mtime", mtime_ms(info)},
      {"isFile", S_ISREG(info.st_mode)},
      {"isDirectory", S_ISDIR(info.st_mode)},
      {"isSymlink", is_symlink},
      {"readonly", (info.st_mode & 0222) == 0},
  });
}

Outcome read_file(const json& operation) {
  std::string bytes = read_whole(path_field(operation, "path"));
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

Outcome write_file(const json& operation) {
  const std::string path = path_field(operation, "path");
  auto bytes = base64_decode(text_field(operation, "data"));
  if (!bytes) throw Refusal{"los datos no son base64 válido"};
  write_file_bytes(path, *bytes, flag_field(operation, "append"));
  return Outcome::success();
}

Outcome write_text_file(const json& operation) {
  const std::string path = path_field(operation, "path");
  write_file_bytes(path, text_field(operation, "text"), flag_field(operation, "append"));
  return Outcome::success();
}

Outcome create(const json& operation) {
  write_file_bytes(path_field(operation, "path"), {}, false);
  return Outcome::success();
}

Outcome exists(const json& operation) {
  const std::string path = path_field(operation, "path");
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return Outcome::success(true);
  if (errno == ENOENT || errno == ENOTDIR) return Outcome::success(false);
  fail_errno(errno);
}

void copy_contents(int from, int to, off_t size) {
  // sendfile copies inside the kernel; fall back to reading and writing where it cannot.
  off_t offset = 0;
  while (offset < size) {
    ssize_t n = ::sendfile(to, from, &offset, static_cast<size_t>(size - offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == ENOSYS) break;
      fail_errno(errno);
    }
    if (n == 0) break;
  }
  if (::lseek(from, offset, SEEK_SET) < 0) fail_errno(errno);
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(from, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail_errno(errno);
    }
    if (n == 0) break;
    write_whole(to, std::string_view(buffer, static_cast<size_t>(n)));
  }
}

// Copies the bytes and the permission bits, replacing the target.
Outcome copy_file(const json& operation) {
  const std::string from = path_field(operation, "from");
  const std::string to = path_field(operation, "to");
  Fd source(open_or_fail(from, O_RDONLY));
  struct stat info;
  if (::fstat(source.get(), &info) != 0) fail_errno(errno);
  if (S_ISDIR(info.st_mode)) fail_errno(EISDIR);
  // Opening the target truncates it: when it is the source itself, that would empty the file.
  struct stat target;
  if (::stat(to.c_str(), &target) == 0 && target.st_dev == info.st_dev &&
      target.st_ino == info.st_ino) {
    throw Refusal{"el origen y el destino son el mismo archivo: " + to};
  }
  Fd copy(open_or_fail(to, O_WRONLY | O_CREAT | O_TRUNC, info.st_mode & 07777));
  copy_contents(source.get(), copy.get(), info.st_size);
  ::fchmod(copy.get(), info.st_mode & 07777);  // an owner-only file stays owner-only
  if (copy.close() != 0) fail_errno(errno);
  return Outcome::success();
}

Outcome rename_path(const json& operation) {
  const std::string from = path_field(operation, "from");
  const std::string to = path_field(operation, "to");
  if (::rename(from.c_str(), to.c_str()) != 0) fail_errno(errno);
  return Outcome::success();
}

// A file or link is unlinked (a link's target is left alone); a folder is removed only when
// empty, or with everything inside when `recursive` is set.
Outcome remove_path(const json& operation) {
  const std::string path = path_field(operation, "path");
  struct stat own;
  if (::lstat(path.c_str(), &own) != 0) fail_errno(errno);
  if (!S_ISDIR(own.st_mode)) {
    if (::unlink(path.c_str()) != 0) fail_errno(errno);
    return Outcome::success();
  }
  if (flag_field(operation, "recursive")) {
    std::error_code error;
    std::filesystem::remove_all(path, error);  // does not follow links inside
    if (error) fail_errno(error.value());
    return Outcome::success();
  }
  if (::rmdir(path.c_str()) != 0) fail_errno(errno);
  return Outcome::success();
}

Outcome truncate_file(const json& operation) {
  const std::string path = path_field(operation, "path");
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
  if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0) fail_errno(errno);
  return Outcome::success();
}

std::string home_dir() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

Outcome paths(const Settings& settings) {
  return Outcome::success(ordered_json{
      {"appDataDir", settings.app_data_dir},
      {"appCacheDir", settings.app_cache_dir},
      {"homeDir", home_dir()},
      {"separator", "/"},
  });
}

}  // namespace

std::string replace_invalid_utf8(std::string_view bytes) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    if (b < 0x80) {
      out.push_back(char(b));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;  // no overlong forms
      if (b == 0xED) hi = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool whole = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n || s[j] < lo || s[j] > hi) {
        whole = false;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
    }
    // A broken sequence becomes one replacement; the byte that broke it is read again.
    if (whole)
      out.append(bytes.substr(i, j - i));
    else
      out += kReplacement;
    i = j;
  }
  return out;
}

Outcome run(const json& operation, const Settings& settings) {
  const std::string op = operation.value("op", "");
  try {
    if (op == "read_dir") return read_dir(operation);
    if (op == "stat") return stat_path(operation);
    if (op == "read_file") return read_file(operation);
    if (op == "read_text_file") return read_text_file(operation);
    if (op == "write_file") return write_file(operation);
    if (op == "write_text_file") return write_text_file(operation);
    if (op == "create") return create(operation);
    if (op == "exists") return exists(operation);
    if (op == "copy_file") return copy_file(operation);
    if (op == "rename") return rename_path(operation);
    if (op == "remove") return remove_path(operation);
    if (op == "truncate") return truncate_file(operation);
    if (op == "paths") return paths(settings);
    return Outcome::failure("operación desconocida del sistema de archivos: " + op);
  } catch (const Refusal& refusal) {
    return Outcome::failure(refusal.text);
  } catch (const std::bad_alloc&) {
    return Outcome::failure(system_error_text(ENOMEM));
  }
}

}  // namespace kir::fs_bridge

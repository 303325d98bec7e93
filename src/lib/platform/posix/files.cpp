// The file layer on POSIX systems (core/files.hpp). Paths are UTF-8 bytes handed to the system
// as they are.
#include "core/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/held_files.hpp"

namespace kir::files {
namespace {

// An open descriptor, closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // Gives the descriptor up without closing it.
  void release() { fd_ = -1; }
  // Closes now and answers 0 or the errno of a failed close (a late write error shows up here).
  int close() {
    if (fd_ < 0) return 0;
    int result = ::close(fd_);
    fd_ = -1;
    // After an interrupted close the descriptor is already released on Linux: never close twice.
    return result == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

Status failure(int code) {
  return Error{code, {}};
}
Status last_failure() {
  return Error{errno, {}};
}

int open_file(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes every byte, resuming after partial and interrupted writes. Answers 0 or an errno.
int write_fd(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;  // no progress at all: give up rather than spin
    data += written;
    size -= size_t(written);
  }
  return 0;
}

long read_fd(int fd, char* data, size_t size) {
  ssize_t count;
  do {
    count = ::read(fd, data, size);
  } while (count < 0 && errno == EINTR);
  return long(count);
}

int sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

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

// Flushes a folder's entries (a rename or a new file in it) to the disk.
int sync_folder(const std::string& folder) {
  Fd dir(open_file(folder, O_RDONLY | O_DIRECTORY));
  // A folder that may be written but not read cannot be opened to flush it: the rename has
  // happened, and answering a failure now would report a saved file as lost.
  if (!dir.valid()) return 0;
  int code = sync_fd(dir.get());
  // Some file systems cannot flush a folder; the rename itself has happened.
  return code == EINVAL || code == EROFS ? 0 : code;
}

int copy_by_reading(int from, int to) {
  char buffer[128 * 1024];
  for (;;) {
    long count = read_fd(from, buffer, sizeof buffer);
    if (count < 0) return errno;
    if (count == 0) return 0;
    if (int error = write_fd(to, buffer, size_t(count))) return error;
  }
}

int copy_contents(int from, int to) {
  // The kernel copies in place (or shares extents) where it can; it answers 0 at the end, or
  // right away for files whose size it cannot tell, so the rest is always read to its end.
  for (;;) {
    ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr, size_t(1) << 30, 0);
    if (copied > 0) continue;
    if (copied == 0) break;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EPERM || errno == EBADF || errno == ETXTBSY) {
      break;
    }
    return errno;
  }
  return copy_by_reading(from, to);
}

Status refusal(int code, const std::string& path) {
  return Error{code, path};
}

// A database that the SQL bridge holds open (or one of its side files, or with `inside` a folder
// holding one) is never opened, replaced or removed here: closing a descriptor of it would drop
// SQLite's locks.
Status refuse_held(const std::string& path, bool inside = false) {
  if (held_files::touches_held(path, inside)) return refusal(kHeldDatabase, path);
  return std::nullopt;
}

// Opens a regular file (links followed) for reading without waiting on a pipe: a folder answers
// EISDIR, a pipe or device kNotRegular.
Status open_regular_for_reading(const std::string& path, Fd& fd, struct stat& info) {
  if (auto held = refuse_held(path)) return held;
  fd.reset(open_file(path, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return last_failure();
  if (::fstat(fd.get(), &info) != 0) return last_failure();
  if (S_ISDIR(info.st_mode)) return failure(EISDIR);
  if (!S_ISREG(info.st_mode)) return refusal(kNotRegular, path);
  return std::nullopt;
}

// Opens the target of a write without following a link in its last component and without
// waiting on a pipe; what is there must be a regular file (or nothing, when `flags` create).
Status open_regular_for_writing(const std::string& path, int flags, mode_t mode, Fd& fd,
                                struct stat& info) {
  if (auto held = refuse_held(path)) return held;
  fd.reset(open_file(path, flags | O_NOFOLLOW | O_NONBLOCK, mode));
  if (!fd.valid()) {
    int code = errno;
    struct stat own;
    if ((code == ELOOP || code == ENXIO) && ::lstat(path.c_str(), &own) == 0) {
      if (S_ISLNK(own.st_mode)) return refusal(kThroughLink, path);
      if (!S_ISREG(own.st_mode)) return refusal(kNotRegular, path);
    }
    return failure(code);
  }
  if (::fstat(fd.get(), &info) != 0) return last_failure();
  if (!S_ISREG(info.st_mode)) return refusal(kNotRegular, path);
  return std::nullopt;
}

int64_t mtime_ms(const struct stat& info) {
  return int64_t(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

bool is_folder_at(int folder_fd, const char* name) {
  struct stat info;
  return ::fstatat(folder_fd, name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

bool is_file_at(int folder_fd, const char* name) {
  struct stat info;
  return ::fstatat(folder_fd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

bool Error::missing() const {
  return code == ENOENT;
}

Result<std::string> read_whole(const std::string& path, uint64_t limit) {
  using R = Result<std::string>;
  Fd fd;
  struct stat info;
  if (auto error = open_regular_for_reading(path, fd, info)) return R{std::nullopt, *error};
  // Refused before anything is allocated.
  if (uint64_t(info.st_size) > limit) return R{std::nullopt, Error{kTooLarge, path}};
  // Files whose size the system does not know (such as those of /proc) are read to the end, or
  // up to their own, smaller limit; bytes past it (or past the size told) tell a file that grew
  // too far. Such files are read in whole blocks past the limit, since some of them
  // (/proc/self/pagemap) take only reads of whole records.
  const bool unsized = info.st_size == 0;
  const bool own_limit = unsized && kLargestUnsizedRead < limit;
  if (own_limit) limit = kLargestUnsizedRead;
  const Error too_large{own_limit ? kUnsizedTooLarge : kTooLarge, path};
  const uint64_t past = unsized ? 65536 : 1;
  std::string bytes;
  bytes.resize(unsized ? size_t(std::min<uint64_t>(65536, limit + past))
                       : size_t(info.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (used > limit) return R{std::nullopt, too_large};
      bytes.resize(size_t(std::min<uint64_t>(uint64_t(bytes.size()) * 2, limit + past)));
    }
    long n = read_fd(fd.get(), bytes.data() + used, bytes.size() - used);
    if (n < 0) return R::failure(errno);
    if (n == 0) break;
    used += size_t(n);
  }
  if (used > limit) return R{std::nullopt, too_large};
  bytes.resize(used);
  return R{std::move(bytes), {}};
}

Result<std::string> read_head(const std::string& path, size_t count) {
  using R = Result<std::string>;
  Fd fd;
  struct stat info;
  if (auto error = open_regular_for_reading(path, fd, info)) return R{std::nullopt, *error};
  std::string bytes(count, '\0');
  size_t used = 0;
  while (used < count) {
    long n = read_fd(fd.get(), bytes.data() + used, count - used);
    if (n < 0) return R::failure(errno);
    if (n == 0) break;
    used += size_t(n);
  }
  bytes.resize(used);
  return R{std::move(bytes), {}};
}

Status check_readable_file(const std::string& path) {
  if (auto held = refuse_held(path)) return held;
  Fd fd(open_file(path, O_RDONLY | O_NONBLOCK));
  if (!fd.valid()) return last_failure();
  struct stat info;
  if (::fstat(fd.get(), &info) != 0) return last_failure();
  if (!S_ISREG(info.st_mode)) return failure(EISDIR);
  return std::nullopt;
}

Status write_all(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  Fd fd;
  struct stat info;
  const int flags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
  if (auto error = open_regular_for_writing(path, flags, options.mode, fd, info)) return error;
  if (int code = write_fd(fd.get(), bytes.data(), bytes.size())) return failure(code);
  if (options.sync) {
    if (int code = sync_fd(fd.get())) return failure(code);
  }
  if (int code = fd.close()) return failure(code);
  return std::nullopt;
}

Status replace_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
  if (auto held = refuse_held(path)) return held;
  const std::string folder = folder_of(path);
  std::string temp = folder + "/." + file_name_of(path) + ".tmp-XXXXXX";
  Fd fd(::mkostemp(temp.data(), O_CLOEXEC));  // created owner-only
  if (!fd.valid()) return last_failure();
  int code = ::fchmod(fd.get(), mode) == 0 ? 0 : errno;  // whatever the umask
  if (code == 0) code = write_fd(fd.get(), bytes.data(), bytes.size());
  if (code == 0) code = sync_fd(fd.get());
  if (int closed = fd.close(); code == 0) code = closed;
  if (code == 0 && ::rename(temp.c_str(), path.c_str()) != 0) code = errno;
  if (code != 0) {
    ::unlink(temp.c_str());
    return failure(code);
  }
  // The rename itself made durable.
  if (int synced = sync_folder(folder)) return failure(synced);
  return std::nullopt;
}

Status copy(const std::string& from, const std::string& to, bool sync) {
  Fd source_fd;
  struct stat source;
  if (auto error = open_regular_for_reading(from, source_fd, source)) return error;
  mode_t mode = source.st_mode & 07777;

  // A link to the source itself is the same file, not a write elsewhere.
  struct stat target;
  if (::stat(to.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
      target.st_ino == source.st_ino) {
    return failure(kSameFile);
  }
  // Opened without truncating first: truncating the source itself would destroy it.
  Fd target_fd;
  if (auto error = open_regular_for_writing(to, O_WRONLY | O_CREAT, mode, target_fd, target)) {
    return error;
  }
  if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) {
    return failure(kSameFile);
  }
  if (::ftruncate(target_fd.get(), 0) != 0) return last_failure();
  if (int code = copy_contents(source_fd.get(), target_fd.get())) return failure(code);
  if (::fchmod(target_fd.get(), mode) != 0) return last_failure();
  if (sync && ::fsync(target_fd.get()) != 0) return last_failure();
  if (int code = target_fd.close()) return failure(code);
  return std::nullopt;
}

Result<std::string> real_path(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return Result<std::string>::failure(errno);
  std::string out(resolved);
  std::free(resolved);
  return {std::move(out), {}};
}

Result<bool> exists(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) return {true, {}};
  if (errno == ENOENT || errno == ENOTDIR) return {false, {}};
  return Result<bool>::failure(errno);
}

Status rename(const std::string& from, const std::string& to, bool sync) {
  if (auto held = refuse_held(from, true)) return held;
  if (auto held = refuse_held(to, true)) return held;
  if (std::rename(from.c_str(), to.c_str()) != 0) return last_failure();
  if (sync) {
    if (int code = sync_folder(folder_of(to))) return failure(code);
  }
  return std::nullopt;
}

Status remove_file(const std::string& path) {
  if (auto held = refuse_held(path)) return held;
  if (::unlink(path.c_str()) != 0) return last_failure();
  return std::nullopt;
}

Status remove(const std::string& given, bool recursive) {
  // "link/" would name the link's target: the link itself is what goes.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (auto held = refuse_held(path, recursive)) return held;
  struct stat own;
  if (::lstat(path.c_str(), &own) != 0) return last_failure();
  if (!S_ISDIR(own.st_mode)) return remove_file(path);
  if (recursive) {
    std::error_code error;
    std::filesystem::remove_all(path, error);  // removes links inside as links
    if (error) return failure(error.value());
    return std::nullopt;
  }
  if (::rmdir(path.c_str()) != 0) return last_failure();
  return std::nullopt;
}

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

int make_folders(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return 0;
  int error = errno;
  if (error == ENOENT) {
    std::string parent = parent_of(path);
    if (parent.empty() || parent == path) return error;
    if (int parent_error = make_folders(parent)) return parent_error;
    if (::mkdir(path.c_str(), 0777) == 0) return 0;
    error = errno;
  }
  if (is_directory(path)) return 0;
  return error;
}

}  // namespace

Status create_folders(const std::string& path) {
  if (int code = make_folders(path)) return failure(code);
  return std::nullopt;
}

Status truncate(const std::string& path, uint64_t length) {
  Fd fd;
  struct stat info;
  if (auto error = open_regular_for_writing(path, O_WRONLY, 0, fd, info)) return error;
  if (::ftruncate(fd.get(), off_t(length)) != 0) return last_failure();
  if (int code = fd.close()) return failure(code);
  return std::nullopt;
}

Result<Info> stat(const std::string& path) {
  struct stat info, own;
  if (::stat(path.c_str(), &info) != 0) return Result<Info>::failure(errno);
  Info out;
  out.size = uint64_t(info.st_size);
  out.mtime_ms = mtime_ms(info);
  out.is_file = S_ISREG(info.st_mode);
  out.is_directory = S_ISDIR(info.st_mode);
  out.is_symlink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  out.readonly = (info.st_mode & 0222) == 0;
  out.executable = (info.st_mode & 0111) != 0;
  return {out, {}};
}

Result<uint64_t> free_space(const std::string& path) {
  struct statvfs info;
  if (::statvfs(path.c_str(), &info) != 0) return Result<uint64_t>::failure(errno);
  return {uint64_t(info.f_bavail) * uint64_t(info.f_frsize), {}};
}

Result<std::vector<Entry>> list(const std::string& path) {
  using R = Result<std::vector<Entry>>;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return R::failure(errno);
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
  if (code != 0) return R::failure(code);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return R{std::move(entries), {}};
}

FolderReader::FolderReader(const std::string& path) : path_(path) {
  handle_ = ::opendir(path.c_str());
  if (handle_ == nullptr) error_ = Error{errno, {}};
}

FolderReader::~FolderReader() {
  if (handle_ != nullptr) ::closedir(static_cast<DIR*>(handle_));
}

ListingStep FolderReader::next() {
  ListingStep step;
  if (handle_ == nullptr) return step;
  errno = 0;
  const dirent* entry = ::readdir(static_cast<DIR*>(handle_));
  if (entry == nullptr) {
    if (errno != 0) {
      step.kind = ListingStep::Kind::failure;
      step.error = errno;
    }
    return step;
  }
  step.kind = ListingStep::Kind::entry;
  step.name = entry->d_name;
  step.known_folder = entry->d_type == DT_DIR;
  step.known_file = entry->d_type == DT_REG;
  return step;
}

bool FolderReader::is_folder(const std::string& name) const {
  if (handle_ == nullptr) return false;
  return is_folder_at(::dirfd(static_cast<DIR*>(handle_)), name.c_str());
}

bool FolderReader::is_file(const std::string& name) const {
  if (handle_ == nullptr) return false;
  return is_file_at(::dirfd(static_cast<DIR*>(handle_)), name.c_str());
}

namespace {

// Whether an open file lies on one of the kernel's own file systems, whose files describe the
// running system rather than hold stored bytes (a file of /proc may report size 0 and never end).
bool on_kernel_file_system(int fd) {
  struct statfs where;
  if (::fstatfs(fd, &where) != 0) return false;
  static constexpr unsigned long kKernelFileSystems[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0xcafe4a11,  // bpf
      0x62656570,  // configfs
      0x6165676c,  // pstore
      0xde5e81e4,  // efivarfs
      0x1cd1,      // devpts
  };
  const auto type = static_cast<unsigned long>(where.f_type);
  return std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), type) !=
         std::end(kKernelFileSystems);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  Fd fd;
  struct stat info;
  error_ = open_regular_for_reading(path, fd, info);
  if (error_) return;
  if (on_kernel_file_system(fd.get())) {
    error_ = refusal(kNotRegular, path);
    return;
  }
  size_ = uint64_t(info.st_size);
  handle_ = fd.get();
  fd.release();
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ >= 0) ::close(int(handle_));
}

int64_t ReadOnlyFile::read_at(uint64_t offset, char* data, size_t count) const {
  if (handle_ < 0) return -1;
  ssize_t n;
  do {
    n = ::pread(int(handle_), data, count, off_t(offset));
  } while (n < 0 && errno == EINTR);
  return int64_t(n);
}

std::filesystem::path native_path(const std::string& path) {
  return std::filesystem::path(path);  // the bytes as they are
}

std::string home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  struct passwd entry, *found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
    return found->pw_dir;
  }
  return "/";
}

const char* separator() {
  return "/";
}

bool is_absolute(std::string_view path) {
  return !path.empty() && path.front() == '/';
}

std::optional<std::string> system_form(const std::string& path) {
  return path;
}

std::string comparable_path(std::string_view path) {
  return std::string(path);
}

}  // namespace kir::files

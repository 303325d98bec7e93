// The file layer on Windows (core/files.hpp). Paths arrive as UTF-8 and reach the system as
// UTF-16 through its wide-character calls; error numbers are those of GetLastError.
#include "core/files.hpp"

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "core/held_files.hpp"

namespace kir::files {
namespace {

std::wstring wide(std::string_view text) {
  if (text.empty()) return {};
  int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

std::string narrow(std::wstring_view text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string out(size_t(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

// An open handle, closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_;
};

Status failure(DWORD code) {
  return Error{int(code), {}};
}
Status last_failure() {
  return failure(::GetLastError());
}

HANDLE open_for_reading(const std::string& path) {
  return ::CreateFileW(wide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool is_folder_path(const std::wstring& path) {
  DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

enum class Kind { none, file, folder, other };

// What the path names with every link followed: the system opens the link's target (a folder
// too, with backup semantics), so a dangling link names nothing.
Kind followed_kind(const std::wstring& path) {
  Handle target(::CreateFileW(path.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.valid()) return Kind::none;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(target.get(), &info)) return Kind::none;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::folder;
  return ::GetFileType(target.get()) == FILE_TYPE_DISK ? Kind::file : Kind::other;
}

DWORD write_handle(HANDLE file, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = DWORD(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return ::GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return 0;
}

std::string folder_of(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return path.substr(0, slash);
}

std::string file_name_of(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t to_unix_ms(FILETIME time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  // 100-nanosecond steps since 1601.
  return int64_t(value.QuadPart / 10000) - 11644473600000LL;
}

// A database that the SQL bridge holds open, or one of its side files (or with `inside` a folder
// holding one), is never opened, replaced or removed by the file layer.
Status refuse_held(const std::string& path, bool inside = false) {
  if (held_files::touches_held(path, inside)) return Error{kHeldDatabase, path};
  return std::nullopt;
}

}  // namespace

bool Error::missing() const {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Result<std::string> read_whole(const std::string& path, uint64_t limit) {
  using R = Result<std::string>;
  if (auto held = refuse_held(path)) return R{std::nullopt, *held};
  if (is_folder_path(wide(path))) return R::failure(ERROR_DIRECTORY);
  Handle file(open_for_reading(path));
  if (!file.valid()) return R::failure(::GetLastError());
  LARGE_INTEGER size;
  const bool sized = ::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0;
  if (sized && uint64_t(size.QuadPart) > limit) return R{std::nullopt, Error{kTooLarge, path}};
  // A file that reports no size is read only up to its own, smaller limit.
  const bool own_limit = !sized && kLargestUnsizedRead < limit;
  if (own_limit) limit = kLargestUnsizedRead;
  const Error too_large{own_limit ? kUnsizedTooLarge : kTooLarge, path};
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD count = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &count, nullptr)) {
      return R::failure(::GetLastError());
    }
    if (count == 0) break;
    if (bytes.size() + count > limit) return R{std::nullopt, too_large};
    bytes.append(buffer, count);
  }
  return R{std::move(bytes), {}};
}

Result<std::string> read_head(const std::string& path, size_t count) {
  using R = Result<std::string>;
  if (auto held = refuse_held(path)) return R{std::nullopt, *held};
  if (is_folder_path(wide(path))) return R::failure(ERROR_DIRECTORY);
  Handle file(open_for_reading(path));
  if (!file.valid()) return R::failure(::GetLastError());
  std::string bytes(count, '\0');
  DWORD got = 0;
  if (count > 0 && !::ReadFile(file.get(), bytes.data(), DWORD(count), &got, nullptr)) {
    return R::failure(::GetLastError());
  }
  bytes.resize(got);
  return R{std::move(bytes), {}};
}

Status check_readable_file(const std::string& path) {
  if (auto held = refuse_held(path)) return held;
  if (is_folder_path(wide(path))) return failure(ERROR_DIRECTORY);
  Handle file(open_for_reading(path));
  if (!file.valid()) return last_failure();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return failure(ERROR_DIRECTORY);
  return std::nullopt;
}

Status write_all(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  if (auto held = refuse_held(path)) return held;
  Handle file(::CreateFileW(wide(path).c_str(), options.append ? FILE_APPEND_DATA : GENERIC_WRITE,
                            FILE_SHARE_READ, nullptr, options.append ? OPEN_ALWAYS : CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_failure();
  if (DWORD code = write_handle(file.get(), bytes)) return failure(code);
  if (options.sync && !::FlushFileBuffers(file.get())) return last_failure();
  return std::nullopt;
}

Status replace_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
  if (auto held = refuse_held(path)) return held;
  const std::string temp = folder_of(path) + "\\." + file_name_of(path) + ".tmp";
  {
    Handle file(::CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_failure();
    DWORD code = write_handle(file.get(), bytes);
    if (code == 0 && !::FlushFileBuffers(file.get())) code = ::GetLastError();
    if (code != 0) {
      ::DeleteFileW(wide(temp).c_str());
      return failure(code);
    }
  }
  // The files of the user's profile are the user's own; `mode` needs no counterpart here.
  (void)mode;
  if (!::MoveFileExW(wide(temp).c_str(), wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = ::GetLastError();
    ::DeleteFileW(wide(temp).c_str());
    return failure(code);
  }
  return std::nullopt;
}

Status copy(const std::string& from, const std::string& to) {
  if (auto held = refuse_held(from)) return held;
  if (auto held = refuse_held(to)) return held;
  Handle source(open_for_reading(from));
  if (!source.valid()) return last_failure();
  BY_HANDLE_FILE_INFORMATION source_info;
  if (!::GetFileInformationByHandle(source.get(), &source_info)) return last_failure();
  if (source_info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return failure(ERROR_DIRECTORY);
  Handle target(open_for_reading(to));
  BY_HANDLE_FILE_INFORMATION target_info;
  if (target.valid() && ::GetFileInformationByHandle(target.get(), &target_info) &&
      target_info.dwVolumeSerialNumber == source_info.dwVolumeSerialNumber &&
      target_info.nFileIndexHigh == source_info.nFileIndexHigh &&
      target_info.nFileIndexLow == source_info.nFileIndexLow) {
    return failure(DWORD(kSameFile));
  }
  if (!::CopyFileW(wide(from).c_str(), wide(to).c_str(), FALSE)) return last_failure();
  return std::nullopt;
}

Result<std::string> real_path(const std::string& path) {
  using R = Result<std::string>;
  Handle file(::CreateFileW(wide(path).c_str(), 0,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return R::failure(int(::GetLastError()));
  wchar_t buffer[32768];
  DWORD size = ::GetFinalPathNameByHandleW(file.get(), buffer, DWORD(std::size(buffer)),
                                           FILE_NAME_NORMALIZED);
  if (size == 0 || size >= std::size(buffer)) return R::failure(int(::GetLastError()));
  std::wstring_view found(buffer, size);
  // The system answers "\\?\C:\x" for "C:\x" and "\\?\UNC\srv\s" for "\\srv\s".
  if (found.rfind(LR"(\\?\UNC\)", 0) == 0) return {R"(\\)" + narrow(found.substr(8)), {}};
  if (found.rfind(LR"(\\?\)", 0) == 0) found.remove_prefix(4);
  return {narrow(found), {}};
}

Result<bool> exists(const std::string& path) {
  if (::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return {true, {}};
  DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {false, {}};
  return Result<bool>::failure(int(code));
}

Status rename(const std::string& from, const std::string& to, bool sync) {
  if (auto held = refuse_held(from, true)) return held;
  if (auto held = refuse_held(to, true)) return held;
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (!::MoveFileExW(wide(from).c_str(), wide(to).c_str(), flags)) return last_failure();
  return std::nullopt;
}

Status remove_file(const std::string& path) {
  if (auto held = refuse_held(path)) return held;
  if (!::DeleteFileW(wide(path).c_str())) return last_failure();
  return std::nullopt;
}

Status remove(const std::string& path, bool recursive) {
  if (auto held = refuse_held(path, recursive)) return held;
  std::wstring native = wide(path);
  DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
  bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if (!folder) return remove_file(path);
  if (recursive && !link) {
    std::error_code error;
    std::filesystem::remove_all(std::filesystem::path(native), error);
    if (error) return failure(DWORD(error.value()));
    return std::nullopt;
  }
  if (!::RemoveDirectoryW(native.c_str())) return last_failure();
  return std::nullopt;
}

Status create_folders(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(wide(path)), error);
  if (error && !is_folder_path(wide(path))) return failure(DWORD(error.value()));
  return std::nullopt;
}

Status truncate(const std::string& path, uint64_t length) {
  if (auto held = refuse_held(path)) return held;
  Handle file(::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return last_failure();
  LARGE_INTEGER position;
  position.QuadPart = LONGLONG(length);
  if (!::SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN) ||
      !::SetEndOfFile(file.get())) {
    return last_failure();
  }
  return std::nullopt;
}

Result<Info> stat(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(wide(path).c_str(), GetFileExInfoStandard, &data)) {
    return Result<Info>::failure(int(::GetLastError()));
  }
  Info out;
  out.size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  out.mtime_ms = to_unix_ms(data.ftLastWriteTime);
  out.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out.is_file = !out.is_directory;
  out.is_symlink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  out.readonly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return {out, {}};
}

Result<uint64_t> free_space(const std::string& path) {
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(wide(path).c_str(), &available, nullptr, nullptr)) {
    return Result<uint64_t>::failure(int(::GetLastError()));
  }
  return {uint64_t(available.QuadPart), {}};
}

Result<std::vector<Entry>> list(const std::string& path) {
  using R = Result<std::vector<Entry>>;
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((wide(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return R::failure(int(::GetLastError()));
  std::vector<Entry> entries;
  do {
    std::string name = narrow(found.cFileName);
    if (name == "." || name == "..") continue;
    Entry entry;
    entry.name = name;
    entry.is_directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.is_file = !entry.is_directory;
    entry.is_symlink = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(search, &found));
  DWORD code = ::GetLastError();
  ::FindClose(search);
  if (code != ERROR_NO_MORE_FILES) return R::failure(int(code));
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return R{std::move(entries), {}};
}

namespace {

struct Search {
  HANDLE handle = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW data;
  bool pending = true;  // `data` holds an entry not handed out yet
};

}  // namespace

FolderReader::FolderReader(const std::string& path) : path_(path) {
  auto* search = new Search;
  search->handle = ::FindFirstFileW((wide(path) + L"\\*").c_str(), &search->data);
  if (search->handle == INVALID_HANDLE_VALUE) {
    error_ = Error{int(::GetLastError()), {}};
    delete search;
    return;
  }
  handle_ = search;
}

FolderReader::~FolderReader() {
  auto* search = static_cast<Search*>(handle_);
  if (search == nullptr) return;
  ::FindClose(search->handle);
  delete search;
}

ListingStep FolderReader::next() {
  ListingStep step;
  auto* search = static_cast<Search*>(handle_);
  if (search == nullptr) return step;
  if (!search->pending) {
    if (!::FindNextFileW(search->handle, &search->data)) {
      DWORD code = ::GetLastError();
      if (code != ERROR_NO_MORE_FILES) {
        step.kind = ListingStep::Kind::failure;
        step.error = int(code);
      }
      return step;
    }
  }
  search->pending = false;
  step.kind = ListingStep::Kind::entry;
  step.name = narrow(search->data.cFileName);
  DWORD attributes = search->data.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  step.known_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link;
  step.known_file = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 && !link;
  return step;
}

bool FolderReader::is_folder(const std::string& name) const {
  return followed_kind(wide(path_ + "\\" + name)) == Kind::folder;
}

bool FolderReader::is_file(const std::string& name) const {
  return followed_kind(wide(path_ + "\\" + name)) == Kind::file;
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  if (is_folder_path(wide(path))) {
    error_ = failure(ERROR_DIRECTORY);
    return;
  }
  HANDLE file = open_for_reading(path);
  if (file == INVALID_HANDLE_VALUE) {
    error_ = last_failure();
    return;
  }
  LARGE_INTEGER size;
  // Only a disk file has a size: a pipe or a device is refused like read_whole's callers expect.
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileSizeEx(file, &size)) {
    ::CloseHandle(file);
    error_ = Error{kNotRegular, path};
    return;
  }
  size_ = uint64_t(size.QuadPart);
  handle_ = reinterpret_cast<intptr_t>(file);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (handle_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

int64_t ReadOnlyFile::read_at(uint64_t offset, char* data, size_t count) const {
  if (handle_ == -1) return -1;
  OVERLAPPED at{};
  at.Offset = DWORD(offset & 0xFFFFFFFFu);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD got = 0;
  const DWORD want = DWORD(std::min<size_t>(count, size_t(1) << 30));
  if (!::ReadFile(reinterpret_cast<HANDLE>(handle_), data, want, &got, &at)) {
    return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return int64_t(got);
}

std::filesystem::path native_path(const std::string& path) {
  return std::filesystem::path(wide(path));
}

std::string home_folder() {
  wchar_t buffer[MAX_PATH];
  DWORD size = ::GetEnvironmentVariableW(L"USERPROFILE", buffer, MAX_PATH);
  if (size > 0 && size < MAX_PATH) return narrow(std::wstring_view(buffer, size));
  return "C:\\";
}

const char* separator() {
  return "\\";
}

bool is_absolute(std::string_view path) {
  bool drive = path.size() >= 3 &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
               path[1] == ':' && (path[2] == '\\' || path[2] == '/');
  return drive || path.starts_with("\\\\");
}

}  // namespace kir::files

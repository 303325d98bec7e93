// The file layer on Windows (core/files.hpp). Paths arrive as UTF-8 and reach the system as
// UTF-16 through its wide-character calls; error numbers are those of GetLastError.
#include "core/files.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/held_files.hpp"
#include "platform/windows/wide_text.hpp"

namespace kir::files {
namespace {

using windows::narrow;
using windows::wide;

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
  void reset(HANDLE handle) {
    if (valid()) ::CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }

 private:
  HANDLE handle_;
};

Status failure(DWORD code) {
  return Error{int(code), {}};
}
Status last_failure() {
  return failure(::GetLastError());
}
Status refusal(int code, const std::string& path) {
  return Error{code, path};
}

// The UTF-16 form of a path for the system, or nothing when it holds a NUL (which the system
// would take as its end, so that the call would reach another path).
std::optional<std::wstring> native(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return wide(path);
}

// Whether a name is one the system takes as a device wherever it stands: CON, PRN, AUX, NUL,
// COM0 to COM9 and LPT0 to LPT9 (with the superscript digits ¹²³ too), CONIN$ and CONOUT$, in any
// case, also followed by an extension ("aux.txt"), a stream ("nul:x") or by dots and spaces.
bool is_reserved_name(std::wstring_view name) {
  size_t end = name.find_first_of(L".:");
  if (end == std::wstring_view::npos) end = name.size();
  while (end > 0 && (name[end - 1] == L' ' || name[end - 1] == L'.')) --end;
  std::wstring base(name.substr(0, end));
  for (wchar_t& c : base) {
    if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
  }
  if (base == L"CON" || base == L"PRN" || base == L"AUX" || base == L"NUL" || base == L"CONIN$" ||
      base == L"CONOUT$") {
    return true;
  }
  if (base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT"))) {
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' ||
           digit == L'\u00B3';
  }
  return false;
}

// Whether the path names a device rather than a file: a reserved name anywhere in it.
bool names_device(std::wstring_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring_view::npos) end = path.size();
    if (is_reserved_name(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

// Whether this system takes the path as a device, by its own reading of it: "C:\x\CON" is the
// console everywhere, "C:\x\aux.txt" the device AUX before Windows 11 (and under Wine) and a
// file from Windows 11 on. Such a path is never opened: a read of the console would wait for its
// input for ever.
bool system_names_device(const std::string& path) {
  std::optional<std::wstring> name = native(path);
  if (!name || name->empty()) return false;
  wchar_t full[16];
  const DWORD size = ::GetFullPathNameW(name->c_str(), DWORD(std::size(full)), full, nullptr);
  // A device path is short ("\\.\CON", "\\.\COM9"); a longer answer is no device.
  return size > 0 && size < std::size(full) &&
         std::wstring_view(full, size).starts_with(LR"(\\.\)");
}

// A database that the SQL bridge holds open, or one of its side files (or with `inside` a folder
// holding one), is never opened, replaced or removed by the file layer.
Status refuse_held(const std::string& path, bool inside = false) {
  if (held_files::touches_held(path, inside)) return Error{kHeldDatabase, path};
  return std::nullopt;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// CreateFileW on a UTF-8 path; a path holding a NUL fails as an invalid name.
HANDLE open_path(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                 DWORD flags) {
  std::optional<std::wstring> name = native(path);
  if (!name) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  return ::CreateFileW(name->c_str(), access, share, nullptr, disposition, flags, nullptr);
}

HANDLE open_for_reading(const std::string& path) {
  return open_path(path, GENERIC_READ, kShareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

// The attributes of the path itself (a link's own), or INVALID_FILE_ATTRIBUTES.
DWORD own_attributes(const std::string& path) {
  std::optional<std::wstring> name = native(path);
  if (!name) {
    ::SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return ::GetFileAttributesW(name->c_str());
}

bool is_link(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

enum class Kind { none, file, folder, other };

// What the path names with every link followed: the system opens the link's target (a folder
// too, with backup semantics), so a dangling link names nothing.
Kind followed_kind(const std::string& path, BY_HANDLE_FILE_INFORMATION* found = nullptr) {
  Handle target(
      open_path(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!target.valid()) return Kind::none;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(target.get(), &info)) return Kind::none;
  if (found != nullptr) *found = info;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::folder;
  return ::GetFileType(target.get()) == FILE_TYPE_DISK ? Kind::file : Kind::other;
}

bool is_folder_path(const std::string& path) {
  return followed_kind(path) == Kind::folder;
}

// Opens a regular file (links followed) for reading: a folder answers the system's refusal
// (access denied, as CreateFileW gives it), a device ("CON", "NUL", a pipe) kNotRegular before
// anything is read from it, so that a read never waits on a console or a pipe.
Status open_regular_for_reading(const std::string& path, Handle& file) {
  if (auto held = refuse_held(path)) return held;
  if (system_names_device(path)) return refusal(kNotRegular, path);
  file.reset(open_for_reading(path));
  if (!file.valid()) return last_failure();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refusal(kNotRegular, path);
  return std::nullopt;
}

// Opens the target of a write without following a link in its last part: what is there must be
// a regular file, or nothing (created). Nothing is truncated here, so that a refusal leaves the
// file as it was.
Status open_regular_for_writing(const std::string& path, DWORD access, Handle& file) {
  if (auto held = refuse_held(path)) return held;
  if (system_names_device(path)) return refusal(kNotRegular, path);
  if (is_link(own_attributes(path))) return refusal(kThroughLink, path);
  file.reset(open_path(path, access, FILE_SHARE_READ, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file.valid()) return last_failure();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refusal(kNotRegular, path);
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return last_failure();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return refusal(kThroughLink, path);
  return std::nullopt;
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

DWORD cut_at(HANDLE file, uint64_t length) {
  LARGE_INTEGER position;
  position.QuadPart = LONGLONG(length);
  if (!::SetFilePointerEx(file, position, nullptr, FILE_BEGIN) || !::SetEndOfFile(file)) {
    return ::GetLastError();
  }
  return 0;
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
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

// The length of the path's root, which is never created or removed: "C:\", "\\server\share\",
// "\\?\C:\", "\\?\UNC\server\share\"; 0 for a path without one.
size_t root_length(const std::string& path) {
  auto drive_at = [&](size_t i) {
    return path.size() >= i + 2 && std::isalpha(static_cast<unsigned char>(path[i])) &&
           path[i + 1] == ':';
  };
  auto after_parts = [&](size_t from, int parts) {
    size_t i = from;
    for (int part = 0; part < parts; ++part) {
      while (i < path.size() && !is_separator(path[i])) ++i;
      if (part + 1 < parts && i < path.size()) ++i;
    }
    return std::min(path.size(), i + 1);
  };
  if (path.rfind(R"(\\?\UNC\)", 0) == 0) return after_parts(8, 2);
  if (path.rfind(R"(\\?\)", 0) == 0 || path.rfind(R"(\\.\)", 0) == 0) {
    return drive_at(4) ? std::min(path.size(), size_t(7)) : after_parts(4, 1);
  }
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    return after_parts(2, 2);
  }
  if (drive_at(0)) return std::min(path.size(), size_t(3));
  return 0;
}

int64_t to_unix_ms(FILETIME time) {
  ULARGE_INTEGER value;
  value.LowPart = time.dwLowDateTime;
  value.HighPart = time.dwHighDateTime;
  // 100-nanosecond steps since 1601.
  return int64_t(value.QuadPart / 10000) - 11644473600000LL;
}

// The information classes and flags of the calls that rename or delete through an open file
// with POSIX semantics (Windows 10 1607 and later), named here for headers that lack them.
constexpr FILE_INFO_BY_HANDLE_CLASS kRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
constexpr FILE_INFO_BY_HANDLE_CLASS kDispositionInfoEx = FILE_INFO_BY_HANDLE_CLASS(21);
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr DWORD kRenameIgnoreReadonly = 0x40;
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;

// Renames the open file to `to`, replacing a target that exists (a read-only one too, where the
// system can).
bool rename_by_handle(HANDLE file, const std::wstring& to) {
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->RootDirectory = nullptr;
  info->FileNameLength = DWORD(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), info->FileName);
  // The first member is a flags word in the extended form, a boolean in the classic one.
  DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics | kRenameIgnoreReadonly;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  if (::SetFileInformationByHandle(file, kRenameInfoEx, info, DWORD(buffer.size()))) return true;
  flags = 0;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->ReplaceIfExists = TRUE;
  return ::SetFileInformationByHandle(file, FileRenameInfo, info, DWORD(buffer.size()));
}

// Deletes the open file whatever its read-only attribute, where the system can.
bool delete_by_handle(HANDLE file) {
  DWORD flags = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadonly;
  return ::SetFileInformationByHandle(file, kDispositionInfoEx, &flags, sizeof flags);
}

bool folder_has_entries(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  do {
    std::wstring_view name = found.cFileName;
    any = name != L"." && name != L"..";
  } while (!any && ::FindNextFileW(search, &found));
  ::FindClose(search);
  return any;
}

// Removes a file or a link (a link to a folder too), never what a link points to. A file the
// system keeps for its read-only attribute is removed through an open handle.
DWORD remove_entry(const std::wstring& path, DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str())) return 0;
  const DWORD code = ::GetLastError();
  if (code != ERROR_ACCESS_DENIED || folder) return code;
  Handle file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                            kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return code;
  if (delete_by_handle(file.get())) return 0;
  // Systems without the extended disposition: the read-only attribute is taken off for the
  // deletion and put back when the file stays.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = (attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
    if (::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic)) {
      FILE_DISPOSITION_INFO disposition{TRUE};
      if (::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                       sizeof disposition)) {
        return 0;
      }
      basic.FileAttributes = attributes;
      ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
    }
  }
  return code;
}

// Removes a folder and everything inside it, links as links (never followed). The folders are
// walked with a list of their own, so that no nesting can exhaust the stack.
DWORD remove_tree(const std::wstring& top) {
  struct Pending {
    std::wstring path;
    bool emptied = false;
  };
  std::vector<Pending> folders{{top}};
  while (!folders.empty()) {
    if (folders.back().emptied) {
      if (!::RemoveDirectoryW(folders.back().path.c_str())) return ::GetLastError();
      folders.pop_back();
      continue;
    }
    folders.back().emptied = true;
    const std::wstring folder = folders.back().path;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      DWORD code = ::GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) continue;
      return code;
    }
    DWORD code = 0;
    do {
      std::wstring_view name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring inner = folder + L"\\" + std::wstring(name);
      const DWORD attributes = found.dwFileAttributes;
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        folders.push_back({std::move(inner)});
      } else {
        code = remove_entry(inner, attributes);
      }
    } while (code == 0 && ::FindNextFileW(search, &found));
    if (code == 0 && ::GetLastError() != ERROR_NO_MORE_FILES) code = ::GetLastError();
    ::FindClose(search);
    if (code != 0) return code;
  }
  return 0;
}

// A fresh name for a temporary file beside `path`.
std::string temporary_beside(const std::string& path) {
  static std::atomic<uint32_t> counter{0};
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".tmp-%lx-%llx-%x", ::GetCurrentProcessId(),
                static_cast<unsigned long long>(now.QuadPart), unsigned(counter++));
  return folder_of(path) + "\\." + file_name_of(path) + suffix;
}

}  // namespace

bool Error::missing() const {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

Result<std::string> read_whole(const std::string& path, uint64_t limit) {
  using R = Result<std::string>;
  Handle file(INVALID_HANDLE_VALUE);
  if (auto error = open_regular_for_reading(path, file)) return R{std::nullopt, *error};
  LARGE_INTEGER size;
  const bool sized = ::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0;
  if (sized && uint64_t(size.QuadPart) > limit) return R{std::nullopt, Error{kTooLarge, path}};
  // A file that reports no size is read only up to its own, smaller limit.
  const bool own_limit = !sized && kLargestUnsizedRead < limit;
  if (own_limit) limit = kLargestUnsizedRead;
  const Error too_large{own_limit ? kUnsizedTooLarge : kTooLarge, path};
  std::string bytes;
  if (sized) bytes.reserve(size_t(size.QuadPart));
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
  Handle file(INVALID_HANDLE_VALUE);
  if (auto error = open_regular_for_reading(path, file)) return R{std::nullopt, *error};
  std::string bytes(count, '\0');
  size_t got = 0;
  while (got < count) {
    DWORD part = 0;
    const DWORD want = DWORD(std::min<size_t>(count - got, size_t(1) << 30));
    if (!::ReadFile(file.get(), bytes.data() + got, want, &part, nullptr)) {
      return R::failure(::GetLastError());
    }
    if (part == 0) break;
    got += part;
  }
  bytes.resize(got);
  return R{std::move(bytes), {}};
}

Status check_readable_file(const std::string& path) {
  Handle file(INVALID_HANDLE_VALUE);
  return open_regular_for_reading(path, file);
}

Status write_all(const std::string& path, std::string_view bytes, const WriteOptions& options) {
  Handle file(INVALID_HANDLE_VALUE);
  if (auto error = open_regular_for_writing(path, GENERIC_WRITE, file)) return error;
  LARGE_INTEGER end{};
  if (options.append) {
    if (!::SetFilePointerEx(file.get(), end, nullptr, FILE_END)) return last_failure();
  } else if (DWORD code = cut_at(file.get(), 0)) {
    return failure(code);
  }
  if (DWORD code = write_handle(file.get(), bytes)) return failure(code);
  if (options.sync && !::FlushFileBuffers(file.get())) return last_failure();
  return std::nullopt;
}

Status replace_atomically(const std::string& path, std::string_view bytes, unsigned mode) {
  if (auto held = refuse_held(path)) return held;
  std::optional<std::wstring> target = native(path);
  if (!target) return failure(ERROR_INVALID_NAME);
  const std::wstring temp = wide(temporary_beside(path));
  {
    Handle file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return last_failure();
    DWORD code = write_handle(file.get(), bytes);
    if (code == 0 && !::FlushFileBuffers(file.get())) code = ::GetLastError();
    if (code != 0) {
      file.reset(INVALID_HANDLE_VALUE);
      ::DeleteFileW(temp.c_str());
      return failure(code);
    }
  }
  // The files of the user's profile are the user's own; `mode` needs no counterpart here.
  (void)mode;
  if (!::MoveFileExW(temp.c_str(), target->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD code = ::GetLastError();
    ::DeleteFileW(temp.c_str());
    return failure(code);
  }
  return std::nullopt;
}

Status copy(const std::string& from, const std::string& to, bool sync) {
  if (auto held = refuse_held(to)) return held;
  if (system_names_device(to)) return refusal(kNotRegular, to);
  Handle source(INVALID_HANDLE_VALUE);
  if (auto error = open_regular_for_reading(from, source)) return error;
  BY_HANDLE_FILE_INFORMATION source_info;
  if (!::GetFileInformationByHandle(source.get(), &source_info)) return last_failure();
  // The same file reached through another spelling, a link or a second name is no copy.
  BY_HANDLE_FILE_INFORMATION target_info;
  const Kind target_kind = followed_kind(to, &target_info);
  if (target_kind != Kind::none &&
      target_info.dwVolumeSerialNumber == source_info.dwVolumeSerialNumber &&
      target_info.nFileIndexHigh == source_info.nFileIndexHigh &&
      target_info.nFileIndexLow == source_info.nFileIndexLow) {
    return refusal(kSameFile, to);
  }
  if (is_link(own_attributes(to))) return refusal(kThroughLink, to);
  if (target_kind == Kind::other) return refusal(kNotRegular, to);
  std::optional<std::wstring> source_name = native(from);
  std::optional<std::wstring> target_name = native(to);
  if (!source_name || !target_name) return failure(ERROR_INVALID_NAME);
  if (!::CopyFileW(source_name->c_str(), target_name->c_str(), FALSE)) return last_failure();
  if (sync) {
    Handle copied(open_path(to, GENERIC_WRITE, kShareAll, OPEN_EXISTING, 0));
    if (!copied.valid() || !::FlushFileBuffers(copied.get())) return last_failure();
  }
  return std::nullopt;
}

Result<std::string> real_path(const std::string& path) {
  using R = Result<std::string>;
  Handle file(
      open_path(path, FILE_READ_ATTRIBUTES, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (!file.valid()) return R::failure(int(::GetLastError()));
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = ::GetFinalPathNameByHandleW(file.get(), buffer.data(), DWORD(buffer.size()),
                                             FILE_NAME_NORMALIZED);
    if (size == 0) return R::failure(int(::GetLastError()));
    if (size < buffer.size()) {
      buffer.resize(size);
      break;
    }
    buffer.assign(size, L'\0');
  }
  std::wstring_view found(buffer);
  // The system answers "\\?\C:\x" for "C:\x" and "\\?\UNC\srv\s" for "\\srv\s".
  if (found.rfind(LR"(\\?\UNC\)", 0) == 0) return {R"(\\)" + narrow(found.substr(8)), {}};
  if (found.rfind(LR"(\\?\)", 0) == 0) found.remove_prefix(4);
  return {narrow(found), {}};
}

Result<bool> exists(const std::string& path) {
  if (path.empty()) return {false, {}};
  // Opened for no access, folders too, links followed.
  Handle file(open_path(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
  if (file.valid()) return {true, {}};
  DWORD code = ::GetLastError();
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {false, {}};
  // Held open by another program without sharing, or a link the system cannot open: it is
  // there.
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_CANT_ACCESS_FILE) return {true, {}};
  return Result<bool>::failure(int(code));
}

Status rename(const std::string& from, const std::string& to, bool sync) {
  if (auto held = refuse_held(from, true)) return held;
  if (auto held = refuse_held(to, true)) return held;
  std::optional<std::wstring> source = native(from);
  std::optional<std::wstring> target = native(to);
  if (!source || !target) return failure(ERROR_INVALID_NAME);
  DWORD flags = MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0);
  if (::MoveFileExW(source->c_str(), target->c_str(), flags)) return std::nullopt;
  const DWORD code = ::GetLastError();
  if (code != ERROR_ACCESS_DENIED) return failure(code);
  // A read-only target: once more through the open file, replacing it.
  {
    Handle file(::CreateFileW(source->c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.valid() && rename_by_handle(file.get(), *target)) return std::nullopt;
  }
  const DWORD target_attributes = ::GetFileAttributesW(target->c_str());
  if (target_attributes != INVALID_FILE_ATTRIBUTES &&
      (target_attributes & FILE_ATTRIBUTE_DIRECTORY) && folder_has_entries(*target)) {
    return failure(ERROR_DIR_NOT_EMPTY);
  }
  return failure(code);
}

Status remove_file(const std::string& path) {
  if (auto held = refuse_held(path)) return held;
  std::optional<std::wstring> name = native(path);
  if (!name) return failure(ERROR_INVALID_NAME);
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
  // A folder is not removed: the system's own refusal of DeleteFileW.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (::DeleteFileW(name->c_str())) return std::nullopt;
    return last_failure();
  }
  if (DWORD code = remove_entry(*name, attributes)) return failure(code);
  return std::nullopt;
}

Status remove(const std::string& given, bool recursive) {
  // "link\" would name the link's target: the link itself is what goes.
  std::string path = given;
  while (path.size() > root_length(path) && is_separator(path.back())) path.pop_back();
  if (auto held = refuse_held(path, recursive)) return held;
  std::optional<std::wstring> name = native(path);
  if (!name) return failure(ERROR_INVALID_NAME);
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return last_failure();
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!folder || is_link(attributes)) {
    if (DWORD code = remove_entry(*name, attributes)) return failure(code);
    return std::nullopt;
  }
  if (recursive) {
    if (DWORD code = remove_tree(*name)) return failure(code);
    return std::nullopt;
  }
  if (!::RemoveDirectoryW(name->c_str())) return last_failure();
  return std::nullopt;
}

Status create_folders(const std::string& path) {
  if (!native(path)) return failure(ERROR_INVALID_NAME);
  // Level by level from the top; the root ("C:\", "\\server\share\") is never made.
  size_t at = root_length(path);
  while (at < path.size()) {
    size_t end = at;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > at) {
      const std::string level = path.substr(0, end);
      const std::wstring name = wide(level);
      if (!::CreateDirectoryW(name.c_str(), nullptr)) {
        const DWORD code = ::GetLastError();
        // There already (made by someone else meanwhile too) counts as made.
        if (!is_folder_path(level)) return failure(code);
      }
    }
    at = end + 1;
  }
  return std::nullopt;
}

Status truncate(const std::string& path, uint64_t length) {
  if (auto held = refuse_held(path)) return held;
  if (system_names_device(path)) return refusal(kNotRegular, path);
  if (is_link(own_attributes(path))) return refusal(kThroughLink, path);
  Handle file(open_path(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file.valid()) return last_failure();
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) return refusal(kNotRegular, path);
  if (DWORD code = cut_at(file.get(), length)) return failure(code);
  return std::nullopt;
}

Result<Info> stat(const std::string& path) {
  std::optional<std::wstring> name = native(path);
  if (!name) return Result<Info>::failure(ERROR_INVALID_NAME);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(name->c_str(), GetFileExInfoStandard, &data)) {
    return Result<Info>::failure(int(::GetLastError()));
  }
  Info out;
  out.is_symlink = is_link(data.dwFileAttributes);
  DWORD attributes = data.dwFileAttributes;
  uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  FILETIME written = data.ftLastWriteTime;
  Kind kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? Kind::folder : Kind::file;
  if (out.is_symlink) {
    // The rest describes the link's target; a dangling link fails as a missing file.
    BY_HANDLE_FILE_INFORMATION info;
    kind = followed_kind(path, &info);
    if (kind == Kind::none) return Result<Info>::failure(int(::GetLastError()));
    attributes = info.dwFileAttributes;
    size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    written = info.ftLastWriteTime;
  }
  out.size = size;
  out.mtime_ms = to_unix_ms(written);
  out.is_directory = kind == Kind::folder;
  out.is_file = kind == Kind::file;
  out.readonly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return {out, {}};
}

Result<uint64_t> free_space(const std::string& path) {
  std::optional<std::wstring> name = native(path);
  if (!name) return Result<uint64_t>::failure(ERROR_INVALID_NAME);
  ULARGE_INTEGER available;
  if (!::GetDiskFreeSpaceExW(name->c_str(), &available, nullptr, nullptr)) {
    return Result<uint64_t>::failure(int(::GetLastError()));
  }
  return {uint64_t(available.QuadPart), {}};
}

Result<std::vector<Entry>> list(const std::string& path) {
  using R = Result<std::vector<Entry>>;
  std::vector<Entry> entries;
  FolderReader reader(path);
  if (reader.error()) return R{std::nullopt, *reader.error()};
  for (;;) {
    ListingStep step = reader.next();
    if (step.kind == ListingStep::Kind::end) break;
    if (step.kind == ListingStep::Kind::failure) return R::failure(step.error);
    Entry entry;
    entry.name = std::move(step.name);
    if (step.known_folder) {
      entry.is_directory = true;
    } else if (step.known_file) {
      entry.is_file = true;
    } else {
      // A link (its target's kind) or a device.
      const std::string inner = path + "\\" + entry.name;
      entry.is_symlink = is_link(own_attributes(inner));
      const Kind kind = followed_kind(inner);
      entry.is_directory = kind == Kind::folder;
      entry.is_file = kind == Kind::file;
    }
    entries.push_back(std::move(entry));
  }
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
  std::optional<std::wstring> name = native(path);
  if (!name) {
    error_ = Error{ERROR_INVALID_NAME, {}};
    return;
  }
  auto* search = new Search;
  search->handle = ::FindFirstFileW((*name + L"\\*").c_str(), &search->data);
  if (search->handle == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    delete search;
    // A folder with no entry at all (a drive's root has no "." or ".."): an empty listing.
    if (code == ERROR_FILE_NOT_FOUND && is_folder_path(path)) return;
    error_ = Error{int(code), {}};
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
  for (;;) {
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
    std::wstring_view name = search->data.cFileName;
    if (name != L"." && name != L"..") break;
  }
  step.kind = ListingStep::Kind::entry;
  step.name = narrow(search->data.cFileName);
  DWORD attributes = search->data.dwFileAttributes;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  step.known_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !link;
  step.known_file = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0 && !link;
  return step;
}

bool FolderReader::is_folder(const std::string& name) const {
  return followed_kind(path_ + "\\" + name) == Kind::folder;
}

bool FolderReader::is_file(const std::string& name) const {
  return followed_kind(path_ + "\\" + name) == Kind::file;
}

ReadOnlyFile::ReadOnlyFile(const std::string& path) {
  Handle file(INVALID_HANDLE_VALUE);
  if (auto error = open_regular_for_reading(path, file)) {
    error_ = error;
    return;
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) {
    error_ = last_failure();
    return;
  }
  size_ = uint64_t(size.QuadPart);
  handle_ = reinterpret_cast<intptr_t>(file.release());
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
  std::wstring buffer(MAX_PATH, L'\0');
  DWORD size = ::GetEnvironmentVariableW(L"USERPROFILE", buffer.data(), DWORD(buffer.size()));
  if (size >= buffer.size()) {
    buffer.assign(size, L'\0');
    size = ::GetEnvironmentVariableW(L"USERPROFILE", buffer.data(), DWORD(buffer.size()));
  }
  if (size > 0 && size < buffer.size()) return narrow(std::wstring_view(buffer.data(), size));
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

std::optional<std::string> system_form(const std::string& path) {
  std::optional<std::wstring> name = native(path);
  if (!name || name->empty()) return std::nullopt;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    DWORD size = ::GetFullPathNameW(name->c_str(), DWORD(full.size()), full.data(), nullptr);
    if (size == 0) return std::nullopt;
    if (size < full.size()) {
      full.resize(size);
      break;
    }
    full.assign(size, L'\0');
  }
  // The device namespace ("\\.\CON") is no file of any folder.
  if (full.rfind(LR"(\\.\)", 0) == 0 || names_device(full)) return std::nullopt;
  return narrow(full);
}

std::string comparable_path(std::string_view path) {
  std::wstring text = wide(path);
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (!text.empty()) {
    // The system's own upper case, letter by letter, as its file systems compare names.
    std::wstring upper(text.size(), L'\0');
    int size =
        ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), int(text.size()),
                        upper.data(), int(upper.size()), nullptr, nullptr, 0);
    if (size == int(text.size())) text = std::move(upper);
  }
  return narrow(text);
}

}  // namespace kir::files

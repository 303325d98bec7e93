// The host's one file layer: whole files, atomic replacement, copies, folders and file
// information on UTF-8 paths. Every failure carries the system's error number and its text
// (system_error_text), so that the callers answer the page exactly what the system said.
// The system calls live in one file per platform (platform/posix/files.cpp,
// platform/windows/files.cpp); this header is all the rest of the host sees.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kir::files {

// What a failed operation reports: the system's error number, or one of the layer's own refusals
// below. Its text is the system's message, "No such file or directory (os error 2)", or the
// refusal's, naming the path.
struct Error {
  int code = 0;
  std::string path;  // the path a refusal of the layer names
  std::string text() const;
  // Whether the failure says that the file does not exist.
  bool missing() const;
};

// The codes of the layer's own refusals: a copy whose source and target are one file; a write
// whose target is a link (it would change a file elsewhere); a read or write of something that is
// not a regular file (a pipe or a device, which could block for ever or never end); any
// operation on a database that the SQL bridge holds open, or on its side files (core/held_files);
// a read of a file larger than kLargestRead; a read of a file that reports no size and yields
// more than kLargestUnsizedRead.
inline constexpr int kSameFile = -1;
inline constexpr int kThroughLink = -2;
inline constexpr int kNotRegular = -3;
inline constexpr int kHeldDatabase = -4;
inline constexpr int kTooLarge = -5;
inline constexpr int kUnsizedTooLarge = -6;

// The largest file read whole into memory (1 GiB), far beyond any song, playlist or library. A
// larger file is refused before anything is allocated.
inline constexpr uint64_t kLargestRead = uint64_t(1) << 30;

// A file whose size the system reports as 0 (those of /proc, such as /proc/self/pagemap, which
// reads on for hundreds of gigabytes) is read only up to 64 MiB and refused past it: whatever it
// holds cannot be told in advance, so the buffer never grows to the whole-file limit.
inline constexpr uint64_t kLargestUnsizedRead = uint64_t(64) << 20;

// Nothing on success, otherwise the failure.
using Status = std::optional<Error>;

// A value, or the failure that prevented it.
template <class T>
struct Result {
  std::optional<T> value;
  Error error;
  bool ok() const { return value.has_value(); }
  static Result failure(int code) { return Result{std::nullopt, Error{code, {}}}; }
};

// The whole content of a regular file (links followed). A folder is refused ("Is a directory"),
// a pipe or device at once with kNotRegular, a file beyond `limit` bytes with kTooLarge, a file
// that reports no size and yields more than kLargestUnsizedRead (when that is below `limit`)
// with kUnsizedTooLarge.
Result<std::string> read_whole(const std::string& path, uint64_t limit = kLargestRead);

// Opens the file for reading and checks that it is a regular file (anything else answers "Is a
// directory"), without waiting on a pipe that has no writer.
Status check_readable_file(const std::string& path);

// The absolute path of an existing file or folder with every link followed and no "." or "..",
// so that where a path really leads can be compared with a folder.
Result<std::string> real_path(const std::string& path);

// The first `count` bytes of a regular file (fewer when it is shorter), refused as read_whole
// refuses.
Result<std::string> read_head(const std::string& path, size_t count);

struct WriteOptions {
  bool append = false;   // add to the end instead of replacing the contents
  bool sync = false;     // flush the file to the disk before answering
  unsigned mode = 0666;  // permission bits of a new file (before the umask)
};

// Creates or truncates the file (or appends to it) and writes every byte. No folder is made. The
// target must be a regular file or absent: a link is refused (kThroughLink), so is a pipe or a
// device (kNotRegular).
Status write_all(const std::string& path, std::string_view bytes, const WriteOptions& options = {});

// Replaces `path` in one step: the bytes go to a temporary file in the same folder, which is
// flushed to the disk, given `mode` (whatever the umask) and renamed over `path`; the folder is
// then flushed too, so that after a crash the file holds either its old or its new contents.
// The temporary file is removed when any step fails.
Status replace_atomically(const std::string& path, std::string_view bytes, unsigned mode);

// Copies the bytes of the file `from` over `to` (created or replaced). A regular target takes
// the source's permission bits. A folder as source is refused ("Is a directory"), any other
// source that is not a regular file with kNotRegular; a target that is the source itself is
// refused with kSameFile and left as it was; a target that is a link, a pipe or a device is
// refused as by write_all. With `sync` the copy's bytes are on the disk before it answers.
Status copy(const std::string& from, const std::string& to, bool sync = false);

// Whether something exists at the path (links followed). Missing, or a missing folder on the
// way, is false; any other failure (no search permission) is an error.
Result<bool> exists(const std::string& path);

// Renames or moves within one file system, replacing an existing target. With `sync` the
// target's folder is flushed afterwards, so that the new name survives a power cut.
Status rename(const std::string& from, const std::string& to, bool sync = false);

// Removes a file or a link (never what it points to). A folder is refused.
Status remove_file(const std::string& path);

// Removes a file or link, an empty folder, or with `recursive` a folder and everything inside
// it. Links are removed as links, never followed: "link/" removes the link, not its target's
// contents (trailing separators are dropped first).
Status remove(const std::string& path, bool recursive);

// Creates the folder and every missing folder above it. A folder that exists already, or that
// someone else creates meanwhile, counts as created.
Status create_folders(const std::string& path);

// Cuts the file to `length` bytes (or extends it with zeros). Refused through a link, as writes.
Status truncate(const std::string& path, uint64_t length);

struct Info {
  uint64_t size = 0;
  int64_t mtime_ms = 0;  // the last modification, in milliseconds since 1970
  bool is_file = false;
  bool is_directory = false;
  bool is_symlink = false;  // the path itself is a link; the rest describes its target
  bool readonly = false;    // no write permission bit at all
  bool executable = false;  // some execute permission bit (systems that have them)
};

// Size, time and kind of what the path names, links followed.
Result<Info> stat(const std::string& path);

// The bytes that may still be written on the file system of the folder `path`.
Result<uint64_t> free_space(const std::string& path);

struct Entry {
  std::string name;
  bool is_file = false;       // for a link: of its target
  bool is_directory = false;  // for a link: of its target (false for a dangling link)
  bool is_symlink = false;
};

// The entries of a folder (without "." and ".."), sorted by name.
Result<std::vector<Entry>> list(const std::string& path);

// One step of reading a folder's listing entry by entry: the next entry, the end, or a failed
// read (which a caller may skip and read on).
struct ListingStep {
  enum class Kind { entry, end, failure };
  Kind kind = Kind::end;
  std::string name;           // the entry's name (Kind::entry)
  bool known_folder = false;  // the listing already says the entry is a folder, not a link
  bool known_file = false;    // the listing already says the entry is a regular file, not a link
  int error = 0;              // the error number of a failed read (Kind::failure)
};

// A folder open for reading its listing step by step.
class FolderReader {
 public:
  // Opens the folder; `error()` then tells whether that failed.
  explicit FolderReader(const std::string& path);
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  const Status& error() const { return error_; }
  ListingStep next();
  // Whether the entry `name` of this folder is a folder (links followed).
  bool is_folder(const std::string& name) const;
  // Whether the entry `name` of this folder is a regular file (links followed): false for a
  // folder, a dangling link, a pipe or a device.
  bool is_file(const std::string& name) const;

 private:
  std::string path_;
  void* handle_ = nullptr;
  Status error_;
};

// A regular file open for reading only, for a reader that takes its bytes piece by piece (TagLib,
// through a stream of our own, so that it never opens a song for writing). Refused as read_whole
// refuses, and also a file of a kernel file system (/proc, /sys and the like): its size says
// nothing of what it holds and reading it may never end (kNotRegular). Links are followed.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  const Status& error() const { return error_; }
  uint64_t size() const { return size_; }
  // Reads up to `count` bytes at `offset` into `data`: answers how many (0 at the end), or -1
  // when the read fails.
  int64_t read_at(uint64_t offset, char* data, size_t count) const;
  // The system's own handle of the open file (a descriptor here, a HANDLE on Windows), for a copy
  // that the kernel makes from it; -1 when the file could not be opened.
  intptr_t native_handle() const { return handle_; }

 private:
  intptr_t handle_ = -1;
  uint64_t size_ = 0;
  Status error_;
};

// The path as the system's own calls take it, for a library that opens files itself (TagLib):
// its `c_str()` is the UTF-8 bytes here, UTF-16 on Windows.
std::filesystem::path native_path(const std::string& path);

// The user's home folder.
std::string home_folder();

// The separator of native paths ("/" here, "\\" on Windows).
const char* separator();

// Whether the path is absolute on this system.
bool is_absolute(std::string_view path);

// The path as the system reads it before it looks any name up, so that a check of where it leads
// sees what the system will open: the path itself here, where the system walks every name as it
// stands; on Windows the full path that the system makes of it ("." and ".." taken away by their
// text, the trailing dots and spaces of its last name dropped, '/' as '\\'). Nothing when it
// names a device instead of a file: on Windows a name such as "CON", "NUL" or "aux.txt" anywhere
// in it (the reserved names, which the system takes as devices in any folder).
std::optional<std::string> system_form(const std::string& path);

// The form of a path in which two spellings of one name compare equal, as this system compares
// names: the path itself here; on Windows, whose names ignore the case of letters, every letter
// in upper case (by the system's own table, so "Música" and "MÚSICA" meet) and '/' as '\\'.
std::string comparable_path(std::string_view path);

}  // namespace kir::files

// The folders and files the page may change. Reads are open everywhere; writes, renames, copies'
// targets, deletes and new folders only inside the program's own folders (data and cache) and
// inside what the user picked through the host's own dialogs. The host records each dialog's
// answer here and keeps the list in a file of the data folder that the page may never change,
// so that a folder picked in an earlier run stays granted and nothing the page writes grants
// anything. Paths are compared where they really lead: links and ".." are followed by the
// system before the comparison.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kir {

// What a change does to the path it names.
enum class Change {
  write,        // creates, replaces, truncates or appends to a file; a copy's or rename's target
  make_folder,  // creates a folder (a granted folder itself may be created)
  remove,       // deletes it, or moves it away (a rename's source)
};

class Grants {
 public:
  // The name of the file that keeps the granted paths, in the data folder.
  static constexpr const char* kFileName = "grants.json";

  // `own_folders` are always granted (the data and cache folders); `file` keeps what the dialogs
  // answered and is read now.
  Grants(std::vector<std::string> own_folders, std::string file);

  // A folder the user picked (everything below it is granted), or a file the user chose to save.
  // Kept in the file at once; a failure to keep it is answered (the grant holds for this run).
  std::optional<std::string> grant_folder(const std::string& path);
  std::optional<std::string> grant_file(const std::string& path);

  // Nothing when the page may make this change; otherwise the refusal, naming the path.
  std::optional<std::string> check(const std::string& path, Change change) const;

  // Whether writing a file at `path` is allowed (for the page to know before it asks).
  bool allows_write(const std::string& path) const { return !check(path, Change::write); }

  // Whether the media element may read the file at `location` (resolved, links followed) where it
  // lies: below a folder the user picked, and not inside the program's own folders, which hold
  // nothing to play and may sit inside a picked one.
  bool allows_media(const std::string& location) const;

  const std::string& file() const { return file_; }

 private:
  std::optional<std::string> record(std::vector<std::string>& list, const std::string& path);
  std::optional<std::string> save() const;  // called with the lock held

  const std::vector<std::string> own_folders_;
  const std::string file_;
  mutable std::mutex mutex_;
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
};

// Where `path` really leads: the deepest part of it that exists with every link followed, then
// the rest as written. Nothing for a relative path, or one whose part that does not exist yet
// holds "." or "..".
std::optional<std::string> resolved_location(const std::string& path);

// The refusal of a path that is not absolute, as every command and bridge answers it.
std::string not_absolute_text(const std::string& path);

}  // namespace kir

#include "core/held_files.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

#include "core/files.hpp"

namespace kir::held_files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

// A held database: the paths of it and its side files, as named and as the names led when it was
// first held, each with its links followed and in the form in which the system's names compare
// (letter case ignored on Windows) — worked out once, not on every file operation.
struct Held {
  int count = 0;
  std::vector<fs::path> forms;
  std::vector<std::string> resolved_forms;
};

std::mutex& lock() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, Held>& held() {
  static std::map<std::string, Held> files;
  return files;
}

// The path as the system's calls take it (UTF-16 on Windows) and back as UTF-8 text.
fs::path native(const std::string& path) {
  return files::native_path(path);
}
std::string text_of(const fs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The path with every link of its existing part followed, as written when even that fails, in
// the form in which two spellings of one name are equal.
std::string resolved(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::weakly_canonical(path, error);
  return files::comparable_path(text_of(error ? path.lexically_normal() : out));
}

bool is_separator(char c) {
  return c == '/' || c == files::separator()[0];
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// `inner` lies in `folder` (both resolved).
bool starts_with(const std::string& inner, const std::string& folder) {
  if (folder.empty() || inner.size() <= folder.size()) return inner == folder;
  if (inner.compare(0, folder.size(), folder) != 0) return false;
  return is_separator(folder.back()) || is_separator(inner[folder.size()]);
}

}  // namespace

void hold(const std::string& path) {
  std::lock_guard guard(lock());
  Held& entry = held()[path];
  if (entry.count++ > 0) return;
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(native(path), error);
  if (error) canonical = native(path).lexically_normal();
  for (const char* suffix : kSideSuffixes) {
    for (fs::path form : {native(path + suffix), native(text_of(canonical) + suffix)}) {
      if (std::find(entry.forms.begin(), entry.forms.end(), form) != entry.forms.end()) continue;
      entry.resolved_forms.push_back(resolved(form));
      entry.forms.push_back(std::move(form));
    }
  }
}

void release(const std::string& path) {
  std::lock_guard guard(lock());
  auto found = held().find(path);
  if (found != held().end() && --found->second.count <= 0) held().erase(found);
}

bool touches_held(const std::string& path, bool inside) {
  std::lock_guard guard(lock());
  if (held().empty()) return false;
  const fs::path given = native(path);
  const std::string where = resolved(given);
  for (const auto& [name, entry] : held()) {
    for (size_t i = 0; i < entry.forms.size(); ++i) {
      const std::string& form = entry.resolved_forms[i];
      if (where == form || same_file(given, entry.forms[i])) return true;
      if (inside && starts_with(form, where)) return true;
    }
  }
  return false;
}

}  // namespace kir::held_files

#include "core/held_files.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace kir::held_files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

// A held database: the paths of it and its side files, as named and as the names led when it was
// first held, each with its links followed — worked out once, not on every file operation.
struct Held {
  int count = 0;
  std::vector<fs::path> forms;
  std::vector<fs::path> resolved_forms;
};

std::mutex& lock() {
  static std::mutex mutex;
  return mutex;
}
std::map<std::string, Held>& held() {
  static std::map<std::string, Held> files;
  return files;
}

// The path with every link of its existing part followed; as written when even that fails.
fs::path resolved(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : out;
}

bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

bool starts_with(const fs::path& inner, const fs::path& folder) {
  auto f = folder.begin();
  for (auto i = inner.begin(); f != folder.end(); ++i, ++f) {
    if (i == inner.end() || *i != *f) return false;
  }
  return true;
}

}  // namespace

void hold(const std::string& path) {
  std::lock_guard guard(lock());
  Held& entry = held()[path];
  if (entry.count++ > 0) return;
  const fs::path canonical = resolved(path);
  for (const char* suffix : kSideSuffixes) {
    for (fs::path form : {fs::path(path + suffix), fs::path(canonical.string() + suffix)}) {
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
  const fs::path given(path);
  const fs::path where = resolved(given);
  for (const auto& [name, entry] : held()) {
    for (size_t i = 0; i < entry.forms.size(); ++i) {
      const fs::path& form = entry.resolved_forms[i];
      if (where == form || same_file(given, entry.forms[i])) return true;
      if (inside && starts_with(form, where)) return true;
    }
  }
  return false;
}

}  // namespace kir::held_files

#include "core/held_files.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace kir::held_files {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSideSuffixes[] = {"", "-wal", "-shm", "-journal"};

struct Held {
  int count = 0;
  fs::path canonical;  // where the path led when the file was first held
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
  if (entry.count++ == 0) entry.canonical = resolved(path);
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
    for (const char* suffix : kSideSuffixes) {
      std::vector<fs::path> forms = {fs::path(name + suffix),
                                     fs::path(entry.canonical.string() + suffix)};
      for (const fs::path& form : forms) {
        if (where == resolved(form) || same_file(given, form)) return true;
        if (inside && starts_with(resolved(form), where)) return true;
      }
    }
  }
  return false;
}

}  // namespace kir::held_files

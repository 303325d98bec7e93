// The program's folders on Linux: the XDG base directories ($XDG_DATA_HOME, or ~/.local/share;
// $XDG_CACHE_HOME, or ~/.cache) followed by the application identifier.
#include "core/folders.hpp"

#include <cstdlib>

namespace kir {
namespace {

std::string xdg_dir(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + fallback_below_home;
}

}  // namespace

std::string app_data_folder(const std::string& identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + identifier;
}

std::string app_cache_folder(const std::string& identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + identifier;
}

}  // namespace kir

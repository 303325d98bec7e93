// The program's folders on Linux: the XDG base directories ($XDG_DATA_HOME, or ~/.local/share;
// $XDG_CACHE_HOME, or ~/.cache) followed by the application identifier. The computer: the
// system's machine id (machine-id(5)), given to the program only as a digest.
#include "core/folders.hpp"

#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "platform/linux/machine_id.hpp"

namespace kir {
namespace {

std::string xdg_dir(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + fallback_below_home;
}

// The machine id a file holds: 32 hexadecimal digits with blanks around them (a line break at the
// end); "" when it holds anything else ("uninitialized" early in a boot) or cannot be read.
std::string machine_id_in(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  char buffer[128];
  file.read(buffer, sizeof buffer);
  const std::string_view text(buffer, size_t(file.gcount()));
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const std::string_view id = text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
  if (id.size() != 32) return {};
  for (char c : id) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  }
  return std::string(id);
}

}  // namespace

std::string app_data_folder(const std::string& identifier) {
  return xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + identifier;
}

std::string app_cache_folder(const std::string& identifier) {
  return xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + identifier;
}

namespace linux_machine {

std::string identity_from(const std::vector<std::string>& id_files, const std::string& identifier) {
  for (const std::string& path : id_files) {
    const std::string id = machine_id_in(path);
    if (id.empty()) continue;
    gchar* digest = g_compute_hmac_for_data(
        G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(id.data()), id.size(),
        reinterpret_cast<const guchar*>(identifier.data()), identifier.size());
    if (digest == nullptr) return {};
    std::string hex(digest);
    g_free(digest);
    return hex;
  }
  return {};
}

}  // namespace linux_machine

std::string machine_identity(const std::string& identifier) {
  return linux_machine::identity_from({"/etc/machine-id", "/var/lib/dbus/machine-id"}, identifier);
}

}  // namespace kir

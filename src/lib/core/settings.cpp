#include "core/settings.hpp"

#include <cstdlib>

#include "kir/config.hpp"

namespace kir {
namespace {

std::string xdg_dir(const char* variable, const char* fallback_below_home) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : "") + "/" + fallback_below_home;
}

}  // namespace

Settings compiled_settings() {
  Settings s;
  s.product_name = build::product_name;
  s.version = build::version;
  s.app_identifier = build::app_identifier;
  s.server_origin = build::server_origin;
  s.smtp_relay_host = build::smtp_relay_host;
  s.smtp_sender = build::smtp_sender;
  s.test_ca_file = build::test_ca_file;
  s.app_data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") + "/" + s.app_identifier;
  s.app_cache_dir = xdg_dir("XDG_CACHE_HOME", ".cache") + "/" + s.app_identifier;
  return s;
}

}  // namespace kir

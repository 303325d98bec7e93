/*
 * Fills a Settings from the build's constants and from folders and an identity looked up by the
 * application identifier, and turns a Settings into the JSON object the page receives.
 */
#include "core/settings.hpp"

#include "core/files.hpp"
#include "core/folders.hpp"
#include "kir/config.hpp"

namespace kir {

Settings compiled_settings() {
  Settings s;
  s.product_name = build::product_name;
  s.version = build::version;
  s.app_identifier = build::app_identifier;
  s.server_origin = build::server_origin;
  s.smtp_relay_host = build::smtp_relay_host;
  s.smtp_sender = build::smtp_sender;
  s.test_ca_file = build::test_ca_file;
  // This call and the next two read s.app_identifier, so it must be assigned before them.
  s.app_data_dir = app_data_folder(s.app_identifier);
  s.app_cache_dir = app_cache_folder(s.app_identifier);
  s.machine_identity = machine_identity(s.app_identifier);
  return s;
}

// Leaves out test_ca_file and app_cache_dir. Each inner pair begins with a string, which makes the
// library build an object, not an array.
ordered_json page_config(const Settings& settings) {
  return ordered_json{
      {"productName", settings.product_name},      {"version", settings.version},
      {"identifier", settings.app_identifier},     {"serverOrigin", settings.server_origin},
      {"smtpRelayHost", settings.smtp_relay_host}, {"smtpSender", settings.smtp_sender},
      {"appDataDir", settings.app_data_dir},       {"separator", files::separator()},
      {"machineId", settings.machine_identity},
  };
}

}  // namespace kir

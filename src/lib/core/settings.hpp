// The settings the host runs with. The program takes them from its compiled-in configuration;
// tests build their own, so that each bridge can be exercised against a loopback server.
#pragma once

#include <string>

#include "core/json.hpp"

namespace kir {

struct Settings {
  std::string product_name;
  std::string version;
  std::string app_identifier;
  std::string server_origin;  // scheme://host[:port]/ with a trailing slash
  std::string smtp_relay_host;
  std::string smtp_sender;
  std::string test_ca_file;   // empty outside test builds
  std::string app_data_dir;   // where app.db, config.json and auth.json live
  std::string app_cache_dir;  // where the HTTP cookie file lives

  // This computer for the program (core/folders.hpp); "" when the system gives none.
  std::string machine_identity;
};

// The compiled-in settings, with the data folders taken from the XDG base directories and the
// computer's identity from the system.
Settings compiled_settings();

// The settings the page is given: in the script put into the page, and on the channel "app".
ordered_json page_config(const Settings& settings);

}  // namespace kir

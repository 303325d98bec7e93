// The six bridges the interface calls directly, in the order the host registers them. The
// dialogs record what the user picked in `grants`; the file system and SQL change only what
// `grants` allows.
#pragma once

#include <memory>

#include "bridges/bridge.hpp"
#include "core/grants.hpp"
#include "core/settings.hpp"

namespace kir {

std::unique_ptr<Bridge> make_store_bridge(const Settings& settings);
std::unique_ptr<Bridge> make_dialog_bridge(Platform& platform, Grants& grants);
std::unique_ptr<Bridge> make_http_bridge(const Settings& settings);
std::unique_ptr<Bridge> make_fs_bridge(const Settings& settings, const Grants& grants);
std::unique_ptr<Bridge> make_sql_bridge(const Settings& settings, const Grants& grants);
std::unique_ptr<Bridge> make_opener_bridge(Platform& platform);

}  // namespace kir

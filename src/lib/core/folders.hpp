// Where the program keeps its files on this system: the application data folder (the catalogue,
// config.json, auth.json) and the cache folder (the HTTP cookie file), each named after the
// application identifier; and which computer the data folder is on.
#pragma once

#include <string>

namespace kir {

std::string app_data_folder(const std::string& identifier);
std::string app_cache_folder(const std::string& identifier);

// This computer as the program knows it: a keyed digest (HMAC-SHA-256) of the application
// identifier under the system's own machine id, as 64 lowercase hexadecimal digits, so that the
// system's id itself never reaches the page or a file. The same on every start of one system
// installation; "" when the system gives no machine id. The interface keeps it beside its data
// folder's id, so that a data folder copied to another computer at the same path is told apart.
std::string machine_identity(const std::string& identifier);

}  // namespace kir

// Where the program keeps its files on this system: the application data folder (the catalogue,
// config.json, auth.json) and the cache folder (the HTTP cookie file), each named after the
// application identifier.
#pragma once

#include <string>

namespace kir {

std::string app_data_folder(const std::string& identifier);
std::string app_cache_folder(const std::string& identifier);

}  // namespace kir

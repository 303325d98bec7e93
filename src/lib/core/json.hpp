#pragma once

#include <nlohmann/json.hpp>

namespace kir {
// Objects keep the order of their members as the page sent them (a stored setting comes back as
// it was written), so the host uses the ordered form throughout.
using json = nlohmann::ordered_json;
using ordered_json = nlohmann::ordered_json;
}  // namespace kir

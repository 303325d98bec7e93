#pragma once

#include <nlohmann/json.hpp>

namespace kir {
using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
}  // namespace kir

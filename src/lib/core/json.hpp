#pragma once

#include <nlohmann/json.hpp>

namespace kir {
// Objects keep the order of their members as the page sent them (a stored setting comes back as
// it was written), so the host uses the ordered form throughout.
using json = nlohmann::ordered_json;
using ordered_json = nlohmann::ordered_json;

// The member `key` of `object` when it is a string; otherwise "".
inline std::string text_member(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}
}  // namespace kir

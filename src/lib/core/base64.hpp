// Binary data crosses the channel as base64 text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kir {

std::string base64_encode(std::string_view bytes);
// Answers nothing when the text is not valid base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kir

/*
 * Extracts text from UTF-16 XML in two independent steps: decode_utf16le turns the raw bytes into
 * UTF-8, and read_xml_attribute picks one attribute's value out of a tag already in that form.
 */
#include "commands/winamp_text.hpp"

#include <cstdint>

#include "commands/music_text.hpp"

namespace kir::commands {

namespace {

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

}  // namespace

std::string decode_utf16le(std::string_view bytes) {
  // The casts matter where char is signed: there a raw FF byte would compare as -1 and never
  // match.
  if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
    bytes.remove_prefix(2);
  }
  return utf16_to_utf8(bytes, false);
}

std::optional<std::string> read_xml_attribute(std::string_view tag, std::string_view name) {
  const std::string opening = std::string(name) + "=\"";
  size_t start = tag.find(opening);
  if (start == std::string_view::npos) return std::nullopt;
  start += opening.size();
  size_t end = tag.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view raw = tag.substr(start, end - start);

  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    bool decoded = false;
    if (raw[i] == '&') {
      // Jumping past the whole entity keeps its output from being decoded again: "&amp;lt;"
      // becomes "&lt;", not "<". An ampersand that starts none of the five is copied as it stands.
      for (const auto& [entity, character] : entities) {
        if (starts_with(raw.substr(i), entity)) {
          value.push_back(character);
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) value.push_back(raw[i++]);
  }
  return value;
}

}  // namespace kir::commands

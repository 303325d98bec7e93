#include "commands/winamp_text.hpp"

#include <charconv>

#include "commands/music_text.hpp"

namespace kir::commands {

namespace {

bool starts_with(std::string_view text, std::string_view head) {
  return text.substr(0, head.size()) == head;
}

std::string_view trimmed(std::string_view text) {
  auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The seconds of an "#EXTINF:" line: a signed decimal integer; 0 when it is not one or below 1.
uint64_t extinf_seconds(std::string_view text) {
  text = trimmed(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value < 1 ? 0 : uint64_t(value);
}

}  // namespace

std::string decode_utf16le(std::string_view bytes) {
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

std::vector<WinampTrack> parse_m3u(std::string_view text) {
  static constexpr std::string_view bom = "\xEF\xBB\xBF";
  while (starts_with(text, bom)) text.remove_prefix(bom.size());

  std::vector<WinampTrack> tracks;
  WinampTrack pending;
  while (!text.empty()) {
    size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line.empty() || starts_with(line, "#EXTM3U")) continue;
    if (starts_with(line, "#EXTINF:")) {
      std::string_view rest = line.substr(8);
      size_t comma = rest.find(',');
      pending = WinampTrack{};
      if (comma != std::string_view::npos) {
        pending.seconds = extinf_seconds(rest.substr(0, comma));
        pending.name = std::string(rest.substr(comma + 1));
      }
      continue;
    }
    if (line.front() == '#') continue;
    pending.path = std::string(line);
    tracks.push_back(std::move(pending));
    pending = WinampTrack{};
  }
  return tracks;
}

}  // namespace kir::commands

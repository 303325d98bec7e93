// The text formats of a Winamp media library: its UTF-16 index "playlists.xml" and its M3U
// playlist files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kir::commands {

// Little-endian UTF-16 bytes as UTF-8, with or without the FF FE mark; a final odd byte is
// dropped and an unpaired surrogate becomes U+FFFD.
std::string decode_utf16le(std::string_view bytes);

// The value of the attribute `name` in the text of one tag (the first `name="` found, as plain
// text), with the five predefined XML entities decoded in one pass; none when it is missing or
// has no closing quote.
std::optional<std::string> read_xml_attribute(std::string_view tag, std::string_view name);

struct WinampTrack {
  std::string name;
  uint64_t seconds = 0;
  std::string path;
};

// The tracks of an M3U playlist's text (already known to be UTF-8): each path line with the
// title and seconds of the "#EXTINF:" line before it.
std::vector<WinampTrack> parse_m3u(std::string_view text);

}  // namespace kir::commands

// The text of a Winamp media library's UTF-16 index "playlists.xml" (its M3U playlist files are
// read by commands/m3u_tracks).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kir::commands {

// Little-endian UTF-16 bytes as UTF-8, with or without the FF FE mark; a final odd byte is
// dropped and an unpaired surrogate becomes U+FFFD.
std::string decode_utf16le(std::string_view bytes);

// The value of the attribute `name` in the text of one tag (the first `name="` found, as plain
// text), with the five predefined XML entities decoded in one pass; none when it is missing or
// has no closing quote.
std::optional<std::string> read_xml_attribute(std::string_view tag, std::string_view name);

}  // namespace kir::commands

// URLs are checked by parsing them, never by comparing prefixes.
#pragma once

#include <optional>
#include <string>

namespace kir {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case, without brackets for IPv6
  int port = 0;        // the explicit port, or the scheme's default (0 when it has none)
};

// Parses an absolute URL; answers nothing when it is not one.
std::optional<ParsedUrl> parse_url(const std::string& url);

// The scheme of a URL ("mailto", "https"...), lower case, or nothing when it has none.
std::optional<std::string> url_scheme(const std::string& url);

bool is_loopback_host(const std::string& host);

}  // namespace kir

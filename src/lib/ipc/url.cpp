/*
 * Splits URL text into scheme, host and port with libcurl's URL parser, reads a bare scheme from
 * the characters before the first colon, and recognises hosts that mean this machine. Text that
 * does not fit gives nullopt rather than a partial result. is_loopback_host compares exactly, so
 * it expects a host as parse_url leaves it, in lower case and without brackets.
 */
#include "ipc/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace kir {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

std::string take_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* value = nullptr;
  if (curl_url_get(u, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
  std::string out(value);
  curl_free(value);
  return out;
}

}  // namespace

std::optional<ParsedUrl> parse_url(const std::string& url) {
  // The length 5 is given because the set begins with NUL and would otherwise be empty. An
  // embedded NUL must be caught here, since c_str() would show curl only the text before it.
  if (url.find_first_of(std::string("\0\r\n\t ", 5)) != std::string::npos) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return std::nullopt;
  // CURLU_NON_SUPPORT_SCHEME lets other schemes parse too; the caller decides what it allows.
  if (curl_url_set(u.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  ParsedUrl parsed;
  parsed.scheme = lower(take_part(u.get(), CURLUPART_SCHEME));
  parsed.host = lower(take_part(u.get(), CURLUPART_HOST));
  if (parsed.host.size() >= 2 && parsed.host.front() == '[' && parsed.host.back() == ']') {
    parsed.host = parsed.host.substr(1, parsed.host.size() - 2);
  }
  // With this flag an https URL that names no port gives 443.
  std::string port = take_part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  parsed.port = port.empty() ? 0 : std::atoi(port.c_str());
  if (parsed.scheme.empty() || parsed.host.empty()) return std::nullopt;
  return parsed;
}

std::optional<std::string> url_scheme(const std::string& url) {
  // RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":"
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return std::nullopt;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = url[i];
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return lower(url.substr(0, colon));
}

bool is_loopback_host(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  // 127.0.0.0/8 written as a dotted quad
  unsigned a, b, c, d;
  char tail;
  if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) == 4) {
    return a == 127 && b < 256 && c < 256 && d < 256;
  }
  return false;
}

}  // namespace kir

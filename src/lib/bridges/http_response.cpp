/*
 * Builds the head of an answer from single lines and keeps its texts as UTF-8. feed ignores
 * everything until a valid status line, then collects fields until the empty line, for which it
 * answers true. The object holds one head at a time, so reset must come before the next one. The
 * accessors read what has been gathered so far.
 */
#include "bridges/http_response.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "core/utf8.hpp"

namespace kir::http {
namespace {

// The result is a view into the argument's characters and must not outlive them.
std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Stored field names pass through here, so that repeats are found and header() can match with a
// plain comparison.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Header bytes as text: UTF-8 when they are valid UTF-8, otherwise ISO-8859-1, the historical
// charset of HTTP fields (so "aqu\xED" reads "aquí" instead of a replacement character).
std::string field_text(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  // Each byte from 0x80 up becomes two bytes, so twice the input length is always enough.
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // ISO-8859-1 codes equal the first 256 Unicode code points, so two UTF-8 bytes hold any of
      // them: 0xED gives 0xC0 | 3 = 0xC3 and 0x80 | 0x2D = 0xAD, which is "í".
      out += static_cast<char>(0xc0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3f));
    }
  }
  return out;
}

}  // namespace

// status_text falls back on this table when the reason is empty; a status that is not listed, such
// as 299, then has no text at all.
std::string standard_reason_phrase(long status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    default:
      return "";
  }
}

bool ResponseHead::feed(std::string_view line) {
  std::string_view content = line;
  while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) {
    content.remove_suffix(1);
  }
  // An empty line ends the head only after a status line; one that comes earlier is skipped.
  if (content.empty()) return seen_status_;
  if (!seen_status_) {
    // "HTTP/1.1 404 Not Found", "HTTP/2 200"
    if (content.substr(0, 5) != "HTTP/") return false;
    size_t space = content.find(' ');
    if (space == std::string_view::npos) return false;
    std::string_view rest = content.substr(space + 1);
    // With no space after the code, find gives npos and the minimum becomes the whole length.
    // "HTTP/1.1 404 Not Found" leaves "404 Not Found", code_end 3 and the reason "Not Found";
    // "HTTP/2 200" leaves "200", code_end 3 and an empty reason.
    size_t code_end = std::min(rest.find(' '), rest.size());
    long code = 0;
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + code_end, code);
    // The number must fill the whole code: "20x" parses as 20 but stops early and is refused.
    // seen_status_ then stays false, so a later line can still be the status line.
    if (ec != std::errc() || ptr != rest.data() + code_end) return false;
    status_ = code;
    reason_ = field_text(trim(rest.substr(code_end)));
    seen_status_ = true;
    return false;
  }
  // Tested before the colon search, since a continuation may itself contain a colon. With
  // last_field_ at 0 there is no field to continue.
  if ((content.front() == ' ' || content.front() == '\t') && last_field_ != 0) {
    // An obsolete folded line continues the previous field.
    std::string& value = headers_[last_field_ - 1].second;
    std::string more = field_text(trim(content));
    // The fold becomes one space: "a" followed by a line "  b" gives "a b". A blank continuation
    // adds nothing.
    if (!more.empty()) {
      if (!value.empty()) value += ' ';
      value += more;
    }
    return false;
  }
  size_t colon = content.find(':');
  // A line without a colon, or with nothing before it, is dropped without ending the head.
  if (colon == std::string_view::npos || colon == 0) return false;
  std::string name = lower(trim(content.substr(0, colon)));
  std::string value = field_text(trim(content.substr(colon + 1)));
  auto existing = std::find_if(headers_.begin(), headers_.end(),
                               [&](const auto& h) { return h.first == name; });
  // A repeated field extends the first entry and keeps its position: "a" and then "b" gives "a,
  // b".
  if (existing != headers_.end()) {
    existing->second += ", ";
    existing->second += value;
    // Stored as index plus one so that 0 can mean "none". An index stays right when the vector
    // grows, where a pointer or iterator would dangle.
    last_field_ = static_cast<size_t>(existing - headers_.begin()) + 1;
  } else {
    headers_.emplace_back(std::move(name), std::move(value));
    last_field_ = headers_.size();
  }
  return false;
}

// Without this between two heads, seen_status_ would stay true, and the next status line would be
// taken for a field line, leaving the old status in place.
void ResponseHead::reset() {
  *this = ResponseHead();
}

std::string ResponseHead::status_text() const {
  return reason_.empty() ? standard_reason_phrase(status_) : reason_;
}

// Compares exactly, so a name with capitals never matches. A field that is present but empty gives
// an empty string, not nullopt.
std::optional<std::string> ResponseHead::header(std::string_view lower_name) const {
  for (const auto& [name, value] : headers_) {
    if (name == lower_name) return value;
  }
  return std::nullopt;
}

}  // namespace kir::http

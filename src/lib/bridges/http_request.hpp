// One HTTP request as the page describes it in an "http" fetch operation, checked and decoded
// before anything goes on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.hpp"

namespace kir::http {

// A malformed fetch operation; its text is the answer to the page.
class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MultipartPart {
  enum class Kind { value, file, bytes };
  Kind kind = Kind::value;
  std::string name;
  std::string data;       // the text of a value part, the bytes of a bytes part
  std::string file_path;  // a file part: streamed from disk when the request is sent
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
};

struct RequestBody {
  enum class Kind { none, json, text, bytes, multipart };
  Kind kind = Kind::none;
  std::string data;  // the bytes sent for json, text and bytes
  std::vector<MultipartPart> parts;
};

struct Request {
  std::string url;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;  // in the page's order
  RequestBody body;
  long connect_timeout_ms = 0;  // 0: libcurl's default
  long timeout_ms = 0;          // 0: no limit on the whole exchange
  uint64_t max_body_bytes = 0;  // 0: no limit on the answer's body
};

// Decodes {url, method?, headers?, body?, connectTimeout?, timeout?, maxBodyBytes?}; throws
// RequestError.
Request parse_request(const json& operation);

// True when the request carries a header of that name (names compare without case).
bool has_header(const Request& request, std::string_view name);

}  // namespace kir::http

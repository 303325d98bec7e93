// The head of an HTTP answer (status line and header fields) as libcurl hands it over, one line
// at a time, and the form the page receives it in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kir::http {

// The standard reason phrase of a status ("Not Found" for 404), or "" for an unknown status.
std::string standard_reason_phrase(long status);

class ResponseHead {
 public:
  // Takes one header line, with or without its line end. True when the line ends the head (the
  // empty line after the fields).
  bool feed(std::string_view line);
  // Forgets everything, for the next head (after an interim 1xx answer or a redirect).
  void reset();

  long status() const { return status_; }
  // The reason phrase of the status line, or the standard phrase when the server sent none
  // (HTTP/2 has none at all).
  std::string status_text() const;
  // Field names in lower case; repeated fields joined with ", " in arrival order.
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  std::optional<std::string> header(std::string_view lower_name) const;

 private:
  bool seen_status_ = false;
  long status_ = 0;
  std::string reason_;
  std::vector<std::pair<std::string, std::string>> headers_;
  size_t last_field_ = 0;  // 1 + index of the last field, for folded continuation lines
};

}  // namespace kir::http

// What the page of window "main" may ask of each bridge. A refused operation is answered with an
// error text and does nothing. The named commands are not limited here.
#pragma once

#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/settings.hpp"

namespace kir {

class Capability {
 public:
  explicit Capability(const Settings& settings);

  // Nothing when the operation is allowed; otherwise the text of the refusal.
  std::optional<std::string> check(const std::string& channel, const json& operation) const;

  // True when `url` has the server origin's scheme, host and port. The origin itself must be
  // HTTPS, or HTTP on a loopback host (development and test builds).
  bool is_server_url(const std::string& url) const;

  // True for the URL schemes the opener may hand to the system.
  static bool is_openable_url(const std::string& url);

  // A mailto: address with only its "to", "cc", "subject" and "body" fields (an "attach" field
  // would have the mail program attach any file it names); any other URL unchanged.
  static std::string with_mail_fields_only(const std::string& url);

 private:
  bool origin_usable_ = false;
  std::string scheme_, host_;
  int port_ = 0;
};

}  // namespace kir

// The Content-Security-Policy that every response of the program's own page carries. Scripts
// come only from the page's own files (no inline script, no eval, no plugin); styles may be inline
// (the interface sets style attributes); pictures, sound and requests reach the page's own files,
// blob: and data: addresses (the player plays songs from blob: addresses) and the server.
#pragma once

#include <string>

namespace kir::page {

// The policy for a server at `server_origin` ("https://host[:port]/", may be empty).
std::string content_security_policy(const std::string& server_origin);

}  // namespace kir::page

// The cookie file shared by every request of the HTTP bridge: read once at start into the curl
// share, written back when the program ends.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kir::http {

// Reads the cookie lines of `path` (Netscape format) into the share's cookie store. A missing
// file is an empty store.
void load_cookies(CURLSH* share, const std::string& path);

// Writes every cookie of the share to `path`, readable by the owner only, replacing the file in
// one step. Answers an error text, or "" on success.
std::string save_cookies(CURLSH* share, const std::string& path);

}  // namespace kir::http

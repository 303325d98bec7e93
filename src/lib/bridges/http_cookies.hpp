// The cookie file shared by every request of the HTTP bridge: read once at start into the curl
// share, written back whenever the cookies change and when the program ends.
#pragma once

#include <curl/curl.h>

#include <string>

namespace kir::http {

// Reads the cookie lines of `path` (Netscape format) into the share's cookie store. A missing
// file is an empty store. Answers the store's cookies as the file's text (see
// save_cookies_if_changed).
std::string load_cookies(CURLSH* share, const std::string& path);

// Writes every cookie of the share to `path`, readable by the owner only, replacing the file in
// one step. Answers an error text, or "" on success.
std::string save_cookies(CURLSH* share, const std::string& path);

// The same when the cookies differ from `last_saved` (the file's text as last written or read),
// which is then updated. Nothing is written when they are unchanged.
std::string save_cookies_if_changed(CURLSH* share, const std::string& path,
                                    std::string& last_saved);

}  // namespace kir::http

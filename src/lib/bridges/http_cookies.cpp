#include "bridges/http_cookies.hpp"

#include <optional>
#include <sstream>

#include "core/files.hpp"

namespace kir::http {
namespace {

// An easy handle attached to the share, through which its cookie store is read and filled.
struct ShareHandle {
  explicit ShareHandle(CURLSH* share) : easy(curl_easy_init()) {
    if (easy != nullptr) curl_easy_setopt(easy, CURLOPT_SHARE, share);
  }
  ~ShareHandle() {
    if (easy != nullptr) curl_easy_cleanup(easy);
  }
  CURL* easy;
};

// The cookie file's text for every cookie of the share, or nothing when they cannot be read.
std::optional<std::string> cookie_file_text(CURLSH* share) {
  ShareHandle handle(share);
  if (handle.easy == nullptr) return std::nullopt;
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(handle.easy, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) {
    return std::nullopt;
  }
  std::string text = "# Netscape HTTP Cookie File\n";
  for (curl_slist* c = cookies; c != nullptr; c = c->next) {
    text += c->data;
    text += '\n';
  }
  curl_slist_free_all(cookies);
  return text;
}

std::string write_cookie_file(const std::string& path, const std::string& text) {
  if (auto error = files::replace_atomically(path, text, 0600)) return path + ": " + error->text();
  return {};
}

}  // namespace

std::string load_cookies(CURLSH* share, const std::string& path) {
  auto file = files::read_whole(path);
  if (!file.ok()) return cookie_file_text(share).value_or("");
  std::istringstream in(std::move(*file.value));
  ShareHandle handle(share);
  if (handle.easy == nullptr) return {};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments are skipped by libcurl, but "#HttpOnly_" lines are cookies.
    if (line.empty()) continue;
    if (line.rfind("Set-Cookie:", 0) == 0) continue;  // only the file format, never headers
    curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, line.c_str());
  }
  return cookie_file_text(share).value_or("");
}

std::string save_cookies(CURLSH* share, const std::string& path) {
  auto text = cookie_file_text(share);
  if (!text) return "no se pudo leer las cookies";
  return write_cookie_file(path, *text);
}

std::string save_cookies_if_changed(CURLSH* share, const std::string& path,
                                    std::string& last_saved) {
  auto text = cookie_file_text(share);
  if (!text) return "no se pudo leer las cookies";
  if (*text == last_saved) return {};
  std::string problem = write_cookie_file(path, *text);
  if (problem.empty()) last_saved = std::move(*text);
  return problem;
}

}  // namespace kir::http

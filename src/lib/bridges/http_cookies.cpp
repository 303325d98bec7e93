#include "bridges/http_cookies.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "core/system_error.hpp"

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

bool write_all(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

void load_cookies(CURLSH* share, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  ShareHandle handle(share);
  if (handle.easy == nullptr) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Comments are skipped by libcurl, but "#HttpOnly_" lines are cookies.
    if (line.empty()) continue;
    if (line.rfind("Set-Cookie:", 0) == 0) continue;  // only the file format, never headers
    curl_easy_setopt(handle.easy, CURLOPT_COOKIELIST, line.c_str());
  }
}

std::string save_cookies(CURLSH* share, const std::string& path) {
  ShareHandle handle(share);
  if (handle.easy == nullptr) return "no se pudo leer las cookies";
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(handle.easy, CURLINFO_COOKIELIST, &cookies) != CURLE_OK) {
    return "no se pudo leer las cookies";
  }
  std::string text = "# Netscape HTTP Cookie File\n";
  for (curl_slist* c = cookies; c != nullptr; c = c->next) {
    text += c->data;
    text += '\n';
  }
  curl_slist_free_all(cookies);

  const std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return temp + ": " + system_error_text(errno);
  bool written = write_all(fd, text) && ::fsync(fd) == 0;
  int write_errno = errno;
  if (::close(fd) != 0 && written) {
    written = false;
    write_errno = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return temp + ": " + system_error_text(write_errno);
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    int rename_errno = errno;
    ::unlink(temp.c_str());
    return path + ": " + system_error_text(rename_errno);
  }
  return {};
}

}  // namespace kir::http

#include "bridges/http_tls.hpp"

#include <curl/curl.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "core/system_error.hpp"

namespace kir::http {
namespace {

std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// Where this libcurl finds the system's bundle (Debian: /etc/ssl/certs/ca-certificates.crt).
std::string system_bundle_path() {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* value = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr) {
      path = value;
    }
    curl_easy_cleanup(probe);
  }
  return path;
}

}  // namespace

std::string trusted_roots(const std::string& extra_ca_file) {
  if (extra_ca_file.empty()) return {};
  auto extra = read_text(extra_ca_file);
  if (!extra) {
    std::cerr << "[http] no se pudo leer el certificado raíz de prueba " << extra_ca_file << ": "
              << system_error_text(errno) << '\n';
    return {};
  }
  std::string roots;
  std::string system_path = system_bundle_path();
  if (!system_path.empty()) {
    if (auto system = read_text(system_path)) roots = std::move(*system);
  }
  if (!roots.empty() && roots.back() != '\n') roots += '\n';
  roots += *extra;
  if (roots.back() != '\n') roots += '\n';
  return roots;
}

}  // namespace kir::http

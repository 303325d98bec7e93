/*
 * Joins the bundle libcurl reports with an extra certificate file into one PEM text, and gives an
 * empty string when there is no readable extra file.
 */
#include "bridges/http_tls.hpp"

#include <curl/curl.h>

#include <iostream>

#include "core/files.hpp"

namespace kir::http {
namespace {

// Where this libcurl finds the system's bundle (Debian: /etc/ssl/certs/ca-certificates.crt).
std::string system_bundle_path() {
  std::string path;
  if (CURL* probe = curl_easy_init()) {
    char* value = nullptr;
    if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &value) == CURLE_OK && value != nullptr) {
      // Copied before the cleanup below, because libcurl owns the string.
      path = value;
    }
    curl_easy_cleanup(probe);
  }
  return path;
}

}  // namespace

std::string trusted_roots(const std::string& extra_ca_file) {
  if (extra_ca_file.empty()) return {};
  auto extra = files::read_whole(extra_ca_file);
  if (!extra.ok()) {
    std::cerr << "[http] no se pudo leer el certificado raíz de prueba " << extra_ca_file << ": "
              << extra.error.text() << '\n';
    return {};
  }
  std::string roots;
  std::string system_path = system_bundle_path();
  if (!system_path.empty()) {
    if (auto system = files::read_whole(system_path); system.ok()) roots = std::move(*system.value);
  }
  // PEM markers need a line of their own: without this break, a bundle lacking a final newline
  // would run its last END line into the extra file's first BEGIN.
  if (!roots.empty() && roots.back() != '\n') roots += '\n';
  roots += *extra.value;
  if (!roots.empty() && roots.back() != '\n') roots += '\n';
  return roots;
}

}  // namespace kir::http

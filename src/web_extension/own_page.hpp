// Whether an address is of the program's own page, for the web-process extension's checks.
#pragma once

#include <glib.h>

#include <cstring>

namespace kir_web {

// kir://app/ and its paths, parsed, not compared by prefix.
inline bool is_own_url(const char* url) {
  if (url == nullptr) return false;
  GUri* uri = g_uri_parse(url, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return false;
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  const bool own = scheme != nullptr && host != nullptr && std::strcmp(scheme, "kir") == 0 &&
                   std::strcmp(host, "app") == 0 && g_uri_get_port(uri) == -1 &&
                   g_uri_get_userinfo(uri) == nullptr;
  g_uri_unref(uri);
  return own;
}

}  // namespace kir_web

#include "ipc/content_policy.hpp"

#include "ipc/url.hpp"

namespace kir::page {
namespace {

// "scheme://host[:port]" of the server, or "" when the origin is not a usable address. Only an
// address parsed from the compiled-in origin goes into the policy, never a text that could end a
// directive.
std::string server_source(const std::string& server_origin) {
  auto parsed = parse_url(server_origin);
  if (!parsed || (parsed->scheme != "https" && parsed->scheme != "http")) return {};
  for (char c : parsed->host) {
    if (c == ';' || c == ',' || c == ' ' || c == '\'' || c == '"') return {};
  }
  const bool ipv6 = parsed->host.find(':') != std::string::npos;
  std::string source = parsed->scheme + "://" + (ipv6 ? "[" + parsed->host + "]" : parsed->host);
  const int usual_port = parsed->scheme == "https" ? 443 : 80;
  if (parsed->port != 0 && parsed->port != usual_port) source += ":" + std::to_string(parsed->port);
  return source;
}

}  // namespace

std::string content_security_policy(const std::string& server_origin) {
  std::string server = server_source(server_origin);
  std::string extra = server.empty() ? std::string() : " " + server;
  return "default-src 'self'; "
         "script-src 'self'; "
         "object-src 'none'; "
         "base-uri 'none'; "
         "form-action 'none'; "
         "frame-ancestors 'none'; "
         "style-src 'self' 'unsafe-inline'; "
         "font-src 'self' data:; "
         "img-src 'self' data: blob:" +
         extra +
         "; "
         // Songs below the folders the user picked are read where they lie; the web process
         // refuses every file:// load but the songs the window named to it.
         "media-src 'self' data: blob: file:" +
         extra +
         "; "
         "connect-src 'self' data: blob:" +
         extra + "; worker-src 'self' blob:";
}

}  // namespace kir::page

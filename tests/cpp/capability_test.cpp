// What the page may ask of the bridges: HTTP only to the server origin (parsed, never compared by
// prefix), opener URLs only of the allowed schemes, and only the operations each bridge offers.
#include "ipc/capability.hpp"

#include <gtest/gtest.h>

using kir::Capability;
using kir::json;

namespace {

Capability capability_for(const std::string& origin) {
  kir::Settings settings;
  settings.server_origin = origin;
  return Capability(settings);
}

TEST(Capability, HttpFetchOnlyToTheServerOrigin) {
  struct Case {
    std::string origin, url;
    bool allowed;
  };
  const Case cases[] = {
      // the origin itself and every path below it
      {"https://origin/", "https://origin/", true},
      {"https://origin/", "https://origin/api/export/database", true},
      {"https://origin/", "https://origin:443/api?x=1#y", true},
      {"https://origin/", "HTTPS://ORIGIN/api", true},
      {"https://origin/", "https://origin", true},
      // another host, scheme or port
      {"https://origin/", "https://evil.test/api", false},
      {"https://origin/", "http://origin/api", false},
      {"https://origin/", "https://origin:8443/api", false},
      {"https://origin/", "wss://origin/api", false},
      {"https://origin/", "ftp://origin/", false},
      // lookalikes
      {"https://origin/", "https://origin.evil.test/", false},
      {"https://origin/", "https://evilorigin/", false},
      {"https://origin/", "https://evil.test/?u=https://origin/", false},
      {"https://origin/", "https://evil.test/https://origin/", false},
      {"https://origin/", "https://evil.test#https://origin/", false},
      {"https://origin/", "https://origin@evil.test/", false},
      {"https://origin/", "https://origin:443@evil.test/", false},
      {"https://origin/", "https://user:pass@evil.test/?origin", false},
      {"https://origin/", "https://origin%2eevil.test/", false},
      {"https://origin/", "https://origin /", false},
      {"https://origin/", "https://origin/\r\nHost: evil.test", false},
      {"https://origin/", "//origin/api", false},
      {"https://origin/", "/api/refresh", false},
      {"https://origin/", "", false},
      // a development origin: plain HTTP on a loopback host, its exact port
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787/api", true},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8788/api", false},
      {"http://127.0.0.1:8787/", "http://127.0.0.1/api", false},
      {"http://127.0.0.1:8787/", "https://127.0.0.1:8787/api", false},
      {"http://127.0.0.1:8787/", "http://localhost:8787/api", false},
      {"http://localhost:8787/", "http://localhost:8787/api", true},
      {"http://[::1]:8787/", "http://[::1]:8787/api", true},
      // plain HTTP on any other host is no usable origin at all
      {"http://origin/", "http://origin/api", false},
      {"http://10.0.0.5:8787/", "http://10.0.0.5:8787/api", false},
      {"http://127.0.0.1.evil.test/", "http://127.0.0.1.evil.test/", false},
      {"not a url", "not a url", false},
      {"", "https://origin/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.origin + " <- " + c.url);
    Capability capability = capability_for(c.origin);
    EXPECT_EQ(capability.is_server_url(c.url), c.allowed);
    auto refusal = capability.check("http", {{"op", "fetch"}, {"url", c.url}});
    EXPECT_EQ(!refusal.has_value(), c.allowed);
    if (refusal) {
      EXPECT_EQ(*refusal,
                "http.fetch no está permitido para esa dirección: solo el origen del servidor");
    }
  }
}

TEST(Capability, OpenerUrlsOfTheAllowedSchemesOnly) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"mailto:someone@example.test", true},
      {"tel:+5491112345678", true},
      {"http://example.test/", true},
      {"https://example.test/page", true},
      {"HTTPS://example.test/", true},
      {"MailTo:someone@example.test", true},
      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://example.test/", false},
      {"smb://server/share", false},
      {" https://example.test/", false},
      {"https//example.test/", false},
      {"example.test", false},
      {"", false},
  };
  Capability capability = capability_for("https://origin/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Capability::is_openable_url(c.url), c.allowed);
    auto refusal = capability.check("opener", {{"op", "open_url"}, {"url", c.url}});
    EXPECT_EQ(!refusal.has_value(), c.allowed);
    if (refusal) {
      EXPECT_EQ(*refusal, "opener.open_url no está permitido para esa dirección");
    }
  }
}

TEST(Capability, OperationsEachBridgeOffers) {
  struct Case {
    std::string channel;
    json operation;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"http", {{"op", "read_body"}, {"rid", 1}}, std::nullopt},
      {"http", {{"op", "cancel"}, {"rid", 1}}, std::nullopt},
      {"http", {{"op", "cancel_body"}, {"rid", 1}}, std::nullopt},
      {"http",
       {{"op", "fetch"}},
       "http.fetch no está permitido para esa dirección: solo el origen "
       "del servidor"},
      {"http",
       {{"op", "fetch"}, {"url", 5}},
       "http.fetch no está permitido para esa dirección: "
       "solo el origen del servidor"},
      {"http", {{"op", "download"}}, "http.download no está permitido"},
      {"fs", {{"op", "mkdir"}, {"path", "/tmp/x"}}, "fs.mkdir no está permitido"},
      {"fs", {{"op", "read_dir"}, {"path", "/tmp"}}, std::nullopt},
      {"opener", {{"op", "open_url"}}, "opener.open_url no está permitido para esa dirección"},
      {"opener", {{"op", "reveal"}, {"path", "/tmp"}}, std::nullopt},
      {"sql", {{"op", "load"}}, std::nullopt},
      {"store", {{"op", "get"}}, std::nullopt},
      {"dialog", {{"op", "ask"}}, std::nullopt},
      {"app", {{"op", "config"}}, std::nullopt},
      {"window", {{"op", "close"}}, "window.close no está permitido"},
      {"http", json::object(), "operación sin nombre en el canal http"},
      {"http", json::array({"fetch"}), "operación sin nombre en el canal http"},
      {"http", {{"op", 3}}, "operación sin nombre en el canal http"},
  };
  Capability capability = capability_for("https://origin/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel + " " + c.operation.dump());
    EXPECT_EQ(capability.check(c.channel, c.operation), c.refusal);
  }
}

}  // namespace

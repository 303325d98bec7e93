// The Content-Security-Policy of the page's responses, for the server origins the host may run
// with.
#include "ipc/content_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ContentPolicy, AllowsOnlyThePagesOwnScriptsAndNamesTheServerOnce) {
  struct Case {
    std::string origin;
    std::string server;  // the source the policy names, "" for none
  };
  const std::vector<Case> cases = {
      {"https://api.example.org/", "https://api.example.org"},
      {"http://127.0.0.1:8787/", "http://127.0.0.1:8787"},
      {"https://[::1]:9443/", "https://[::1]:9443"},
      {"", ""},
      {"javascript:alert(1)", ""},
      {"https://a.example; script-src *", ""},
  };
  for (const Case& c : cases) {
    const std::string policy = kir::page::content_security_policy(c.origin);
    EXPECT_NE(policy.find("script-src 'self';"), std::string::npos) << policy;
    EXPECT_NE(policy.find("object-src 'none';"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos) << policy;
    EXPECT_EQ(policy.find("script-src *"), std::string::npos) << policy;
    // Songs play from blob: addresses or from their files; requests reach the server. Files are
    // named for media alone: no image, style, font, frame or request reaches one.
    const size_t media = policy.find("media-src 'self' data: blob: file:");
    EXPECT_NE(media, std::string::npos) << policy;
    EXPECT_EQ(policy.find("file:"), policy.find("file:", media)) << policy;
    EXPECT_EQ(policy.find("file:", media + 1 + std::string("media-src 'self' data: blob: ").size()),
              std::string::npos)
        << policy;
    if (!c.server.empty()) {
      EXPECT_NE(policy.find("connect-src 'self' data: blob: " + c.server + ";"), std::string::npos)
          << policy;
    } else {
      EXPECT_NE(policy.find("connect-src 'self' data: blob:;"), std::string::npos) << policy;
    }
  }
}

}  // namespace

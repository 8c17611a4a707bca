// Host and port in settings and redirects, IPv6 literals included: one reading of
// "host[:port]" for every link, and the same text wherever a service is named.
#include <gtest/gtest.h>

#include "net/address.h"
#include "net/ws_link.h"

namespace {

using engine::net::splitHostPort;

TEST(HostPort, SplitsNamesAddressesAndBracketedLiterals) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  };
  const Case cases[] = {
      {"game.example", true, "game.example", 5057},
      {"game.example:8080", true, "game.example", 8080},
      {"127.0.0.1:1", true, "127.0.0.1", 1},
      {"[::1]", true, "[::1]", 5057},
      {"[::1]:5060", true, "[::1]", 5060},
      {"[2001:db8::7]:65535", true, "[2001:db8::7]", 65535},
      {"::1", true, "[::1]", 5057},  // bare: every colon is the address's
      {"", false, "", 0},
      {":80", false, "", 0},
      {"h:", false, "", 0},
      {"h:0", false, "", 0},
      {"h:65536", false, "", 0},
      {"h:8x", false, "", 0},
      {"[::1", false, "", 0},
      {"[]:80", false, "", 0},
      {"[::1]80", false, "", 0},
      {"[::1]:", false, "", 0},
  };
  for (const auto& c : cases) {
    auto hp = splitHostPort(c.text, 5057);
    ASSERT_EQ(hp.has_value(), c.ok) << c.text;
    if (!hp) continue;
    EXPECT_EQ(hp->host, c.host) << c.text;
    EXPECT_EQ(hp->port, c.port) << c.text;
  }
}

TEST(HostPort, AWebSocketUrlWithAnIPv6HostKeepsItsPort) {
  netproto::ConnectionSettings s;
  s.port = 5057;
  s.host = "ws://[::1]:5060/ws";
  auto a = engine::net::parseWebSocketHost(s);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "[::1]");
  EXPECT_EQ(a->port, 5060);
  EXPECT_EQ(a->path, "/ws");
  s.host = "ws://[::1]/play";
  a = engine::net::parseWebSocketHost(s);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->host, "[::1]");
  EXPECT_EQ(a->port, 5057);
  EXPECT_EQ(a->path, "/play");
}

TEST(HostPort, ARedirectToIPv6LeadsToItsPortOnEveryKindOfLink) {
  struct Case {
    const char* used;
    const char* host;
    const char* wantHost;
    const char* wantText;
  };
  const Case cases[] = {
      {"ws://[::1]:5057/ws", "", "ws://[::1]:5060/ws", "ws://[::1]:5060/ws"},
      {"ws://game.example:5057", "[::1]", "ws://[::1]:5060/ws", "ws://[::1]:5060/ws"},
      {"127.0.0.1", "[::1]", "::1", "[::1]:5060"},  // ENet resolves the bare literal
      {"127.0.0.1", "::1", "::1", "[::1]:5060"},
      {"127.0.0.1", "", "127.0.0.1", "127.0.0.1:5060"},
  };
  for (const auto& c : cases) {
    netproto::ConnectionSettings used;
    used.host = c.used;
    used.port = 5057;
    auto next = engine::net::redirectedSettings(used, c.host, 5060);
    EXPECT_EQ(next.host, c.wantHost) << c.used << " -> " << c.host;
    EXPECT_EQ(next.port, 5060);
    EXPECT_EQ(engine::net::addressText(next), c.wantText) << c.used << " -> " << c.host;
    // Read back as a link would: the same host and the redirect's port.
    if (engine::net::isWebSocketHost(next.host)) {
      auto a = engine::net::parseWebSocketHost(next);
      ASSERT_TRUE(a) << next.host;
      EXPECT_EQ(a->port, 5060) << next.host;
    }
  }
}

// Where a browser page connects: a redirect's server must win over the page's ?service=,
// or a page opened with ?service= would be sent back to where it arrived, for ever.
TEST(HostPort, ABrowserPageConnectsWhereTheSettingsOrThePageSay) {
  struct Case {
    const char* settingsHost;
    const char* service;
    bool secure;
    const char* want;
  };
  const Case cases[] = {
      {"127.0.0.1", "", false, "ws://game.example:8080/ws"},
      {"127.0.0.1", "", true, "wss://game.example:8080/ws"},
      {"127.0.0.1", "other.example:5057", false, "ws://other.example:5057/ws"},
      {"127.0.0.1", "other.example/play/ws", true, "wss://other.example/play/ws"},
      {"127.0.0.1", "ws://[::1]:5057/ws", false, "ws://[::1]:5057/ws"},
      {"ws://[::1]:5060/ws", "other.example:5057", false, "ws://[::1]:5060/ws"},  // a redirect's server
  };
  for (const auto& c : cases)
    EXPECT_EQ(engine::net::browserServiceUrl(c.settingsHost, c.service, "game.example:8080", c.secure), c.want)
        << c.settingsHost << " / " << c.service;
}

}  // namespace

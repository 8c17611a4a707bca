// Which hosts in the connection settings mean a WebSocket service, and where they lead.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/service_link.h"
#include "net/ws_link.h"

namespace {

using engine::net::parseWebSocketHost;

TEST(WebSocketHost, AddressesFromTheSettingsHost) {
  struct Case {
    const char* host;
    bool ok;
    const char* wantHost;
    int wantPort;
    const char* wantPath;
    bool wantSecure;
  };
  const Case cases[] = {
      {"ws://127.0.0.1", true, "127.0.0.1", 5057, "/ws", false},  // the settings' port
      {"ws://game.example:8080", true, "game.example", 8080, "/ws", false},
      {"ws://game.example:8080/play/ws", true, "game.example", 8080, "/play/ws", false},
      {"ws://game.example/other", true, "game.example", 5057, "/other", false},
      {"ws://h:0", false, "", 0, "", false},
      {"ws://h:65536", false, "", 0, "", false},
      {"ws://h:12x", false, "", 0, "", false},
      {"ws://", false, "", 0, "", false},
      {"ws://:80", false, "", 0, "", false},
      {"wss://game.example", true, "game.example", 5057, "/ws", true},
      {"wss://[::1]:8443/ws", true, "[::1]", 8443, "/ws", true},
      {"wss://", false, "", 0, "", false},
      {"https://game.example", false, "", 0, "", false},
      {"127.0.0.1", false, "", 0, "", false},
  };
  for (const auto& c : cases) {
    netproto::ConnectionSettings s;
    s.host = c.host;
    s.port = 5057;
    auto a = parseWebSocketHost(s);
    // A rejected row has no address to dereference, so it leaves the loop body here and its wanted
    // host, port and path are not compared.
    ASSERT_EQ(a.has_value(), c.ok) << c.host;
    if (!a) continue;
    EXPECT_EQ(a->host, c.wantHost) << c.host;
    EXPECT_EQ(a->port, c.wantPort) << c.host;
    EXPECT_EQ(a->path, c.wantPath) << c.host;
    EXPECT_EQ(a->secure, c.wantSecure) << c.host;
  }
  EXPECT_TRUE(engine::net::isWebSocketHost("wss://game.example"));
  EXPECT_FALSE(engine::net::isWebSocketHost("127.0.0.1"));
}

TEST(WebSocketHost, AnUnreachableServiceIsReportedAsAClose) {
  // Nothing listens on port 1: the link is made, and its poll reports the failure.
  netproto::ConnectionSettings s;
  s.host = "ws://127.0.0.1:1";
  auto link = engine::net::makeBeastWebSocketLink(s);
  ASSERT_TRUE(link);
  std::vector<netproto::LinkEvent> events;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The loop ends with the first event or at the deadline. A link that stays silent therefore
  // fails the size check below instead of hanging the run, and events[0] is read after that check
  // has passed.
  while (events.empty() && std::chrono::steady_clock::now() < until) {
    link->poll(events);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, netproto::LinkEvent::Kind::Closed);
  EXPECT_NE(events[0].reason.find("cannot reach"), std::string::npos) << events[0].reason;
}

}  // namespace

namespace {

TEST(Redirects, LeadToTheNamedPortOverTheSameKindOfLink) {
  struct Case {
    // The host the phone connected with, then the host the redirect names; an empty one means the
    // same machine on another port.
    const char* used;
    const char* host;
    const char* wantHost;
  };
  const Case cases[] = {
      {"127.0.0.1", "", "127.0.0.1"},                                 // ENet: the same host
      {"127.0.0.1", "10.0.0.2", "10.0.0.2"},
      {"ws://game.example:5057", "", "ws://game.example:5060/ws"},    // the port is the redirect's
      {"ws://game.example/play/ws", "", "ws://game.example:5060/ws"},
      {"ws://game.example:5057", "node2.example", "ws://node2.example:5060/ws"},
      {"wss://game.example", "", "wss://game.example:5060/ws"},       // the scheme is kept
      {"ws://[::1]:5057/ws", "", "ws://[::1]:5060/ws"},
      {"ws://h:5057", "::1", "ws://[::1]:5060/ws"},
  };
  for (const auto& c : cases) {
    netproto::ConnectionSettings used;
    used.host = c.used;
    used.port = 5057;
    used.tlsCaFile = "private-ca.pem";
    auto next = engine::net::redirectedSettings(used, c.host, 5060);
    EXPECT_EQ(next.host, c.wantHost) << c.used << " -> " << c.host;
    EXPECT_EQ(next.port, 5060) << c.used;
    EXPECT_EQ(next.appId, used.appId);
    // A wss:// phone sent on trusts there what it trusted here.
    EXPECT_EQ(next.tlsCaFile, used.tlsCaFile);
  }
}

}  // namespace

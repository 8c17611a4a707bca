#include "server/web_side_port.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <thread>

namespace {

using server::SideRequest;

TEST(HttpsRedirect, SendsToTheSameHostAndPathOverHttps) {
  struct Case {
    const char* method;
    const char* target;
    const char* host;
    int port;
    int status;
    const char* location;
  } cases[] = {
      {"GET", "/", "game.example.org", 443, 301, "https://game.example.org/"},
      {"GET", "/game.js?v=3", "game.example.org:80", 443, 301, "https://game.example.org/game.js?v=3"},
      {"HEAD", "/x", "Game.Example.org", 5057, 301, "https://Game.Example.org:5057/x"},
      {"GET", "/", "127.0.0.1:8080", 8443, 301, "https://127.0.0.1:8443/"},
      {"GET", "/", "[2001:db8::1]:80", 443, 301, "https://[2001:db8::1]/"},
      {"POST", "/ws", "game.example.org", 443, 308, "https://game.example.org/ws"},
      // Only the path is carried: a target naming another host, or one that a browser
      // would read as one ("//host"), starts at the top.
      {"GET", "http://evil.example/x", "game.example.org", 443, 301, "https://game.example.org/"},
      {"GET", "//evil.example/x", "game.example.org", 443, 301, "https://game.example.org/"},
      {"GET", "*", "game.example.org", 443, 301, "https://game.example.org/"},
      // A Host that is no host is not followed anywhere.
      {"GET", "/", "", 443, 400, ""},
      {"GET", "/", "evil.example/x", 443, 400, ""},
      {"GET", "/", "user@evil.example", 443, 400, ""},
      {"GET", "/", "a b", 443, 400, ""},
      {"GET", "/", "[zz::]", 443, 400, ""},
      {"GET", "/", "[2001:db8::1]x", 443, 400, ""},
      {"GET", "/", "[127.0.0.1]", 443, 400, ""},
      {"GET", "/", "game.example.org\r\nSet-Cookie: x", 443, 400, ""},
  };
  for (auto& c : cases) {
    auto r = server::httpsRedirect(SideRequest{c.method, c.target, c.host}, static_cast<std::uint16_t>(c.port));
    EXPECT_EQ(r.status, c.status) << c.host << " " << c.target;
    EXPECT_EQ(r.location, c.location) << c.host << " " << c.target;
  }
}

TEST(MetricsReply, AnswersOnlyMetrics) {
  auto text = [] { return std::string("room_service_peers 1\n"); };
  struct Case {
    const char* method;
    const char* target;
    int status;
  } cases[] = {{"GET", "/metrics", 200}, {"GET", "/metrics?x=1", 200}, {"HEAD", "/metrics", 200},
               {"POST", "/metrics", 405}, {"GET", "/", 404},          {"GET", "/metrics/x", 404}};
  for (auto& c : cases) {
    auto r = server::metricsReply(SideRequest{c.method, c.target, "h"}, text);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
    if (c.status == 200) {
      EXPECT_EQ(r.body, text());
    }
  }
}

TEST(ParseHostPort, NamesAnAddressAndAPort) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    int port;
  } cases[] = {{"127.0.0.1:9357", true, "127.0.0.1", 9357}, {"[::1]:0", true, "::1", 0},
               {"localhost:80", true, "localhost", 80},     {"::1:80", false, "", 0},
               {"127.0.0.1", false, "", 0},                 {"127.0.0.1:", false, "", 0},
               {":80", false, "", 0},                       {"h:65536", false, "", 0},
               {"h:8x", false, "", 0},                      {"[]:80", false, "", 0},
               {"h:123456", false, "", 0}};
  for (auto& c : cases) {
    std::string host;
    std::uint16_t port = 1;
    ASSERT_EQ(server::parseHostPort(c.text, host, port), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
  }
}

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// A request from the given source address; the answer's status line, or "" when the port
// closed the connection unanswered.
std::string ask(asio::io_context& ioc, const char* from, std::uint16_t port, tcp::socket* keepSilent = nullptr) {
  tcp::socket s(ioc);
  s.open(tcp::v4());
  s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  if (keepSilent) {
    *keepSilent = std::move(s);
    return "";
  }
  std::string req = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  boost::system::error_code ec;
  asio::write(s, asio::buffer(req), ec);  // a port that closed at once may refuse it
  std::string got;
  asio::read(s, asio::dynamic_buffer(got), ec);  // to the close
  return got.substr(0, got.find("\r\n"));
}

TEST(SidePort, HoldsNoMoreThanItsSharesOfConnections) {
  server::SidePortLimits limits;
  limits.maxConnections = 3;
  limits.maxPerAddress = 2;
  limits.deadlineSeconds = 60;
  server::SidePort port([](const SideRequest& r) { return server::metricsReply(r, [] { return std::string("x 1\n"); }); },
                        limits);
  std::string error;
  ASSERT_TRUE(port.start("127.0.0.1", 0, &error)) << error;
  asio::io_context ioc;
  EXPECT_EQ(ask(ioc, "127.0.0.1", port.port()), "HTTP/1.1 200 OK");
  // Two silent connections from one address take its share; a third from there is closed,
  // another address is still answered.
  tcp::socket a(ioc), b(ioc);
  ask(ioc, "127.0.0.1", port.port(), &a);
  ask(ioc, "127.0.0.1", port.port(), &b);
  // The port counts a connection once it has taken it: the answers below come after.
  EXPECT_EQ(ask(ioc, "127.0.0.2", port.port()), "HTTP/1.1 200 OK");
  EXPECT_EQ(ask(ioc, "127.0.0.1", port.port()), "");
  // With a third silent one from elsewhere the port is full for everyone.
  tcp::socket c(ioc);
  ask(ioc, "127.0.0.3", port.port(), &c);
  EXPECT_EQ(ask(ioc, "127.0.0.4", port.port()), "");
  // One goes, and a place is free again.
  b.close();
  std::string again;
  // The port hears of the close on its own thread: asked again until it has.
  for (int i = 0; i < 3000 && again.empty(); ++i) {
    again = ask(ioc, "127.0.0.4", port.port());
    if (again.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(again, "HTTP/1.1 200 OK");
}

}  // namespace

// A WebSocket peer's end as the server's session sees it, over real loopback sockets: a
// link that goes is a lost link, however its end reaches the session.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <thread>

#include "netproto/messages.h"
#include "server/enet_server.h"
#include "support/redis_process.h"

namespace {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Ws = websocket::stream<tcp::socket>;

// The server on a thread of its own, its log kept for the test to wait on.
struct Server {
  Server() : server(server::ServiceSettings{}, [this](const std::string& line) {
      std::lock_guard lock(mu);
      log += line + "\n";
    }) {
    server.serveWeb(server::WebSettings{});
    std::string error;
    started = server.start("127.0.0.1", 0, &error);
    if (started) resume();
  }
  void resume() {
    stop = false;
    loop = std::thread([this] {
      while (!stop.load()) server.serviceOnce(5);
    });
  }
  ~Server() { halt(); }
  void halt() {
    stop = true;
    if (loop.joinable()) loop.join();
  }
  bool logHas(const std::string& text) {
    std::lock_guard lock(mu);
    return log.find(text) != std::string::npos;
  }
  std::string logText() {
    std::lock_guard lock(mu);
    return log;
  }

  std::mutex mu;
  std::string log;
  server::EnetServer server;
  bool started = false;
  std::atomic<bool> stop{false};
  std::thread loop;
};

template <class T>
bool readUntil(Ws& ws) {
  for (int i = 0; i < 100; ++i) {
    boost::beast::flat_buffer buf;
    ws.read(buf);
    auto d = buf.cdata();
    auto m = netproto::decodeService(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(d.data()), d.size()));
    if (m && std::holds_alternative<T>(*m)) return true;
  }
  return false;
}

std::unique_ptr<Ws> phone(asio::io_context& ioc, std::uint16_t port, const char* nick, const netproto::ClientMessage& then) {
  auto ws = std::make_unique<Ws>(ioc);
  tcp::resolver r(ioc);
  asio::connect(ws->next_layer(), r.resolve("127.0.0.1", std::to_string(port)));
  ws->handshake("127.0.0.1:" + std::to_string(port), "/ws");
  ws->binary(true);
  ws->write(asio::buffer(netproto::encode(netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, "battle2d", nick}})));
  if (!readUntil<netproto::Welcome>(*ws)) return nullptr;
  ws->write(asio::buffer(netproto::encode(then)));
  if (!readUntil<netproto::JoinedRoom>(*ws)) return nullptr;
  return ws;
}

// A tab that closes sends the WebSocket close and shuts its socket at once, without
// waiting for the answer: the server's answering close reaches a socket that is gone,
// whose kernel resets the connection, and the server's end of the close then finds its
// socket not connected. The phone has lost its link and keeps its place; it broke no
// protocol and was not dropped.
TEST(WebSession, AClosedTabIsALostLinkNotAFault) {
  Server s;
  ASSERT_TRUE(s.started);
  asio::io_context ioc;
  auto host = phone(ioc, s.server.port(), "host", netproto::ClientMessage{netproto::CreateRoom{"held", 4, true, true, {}}});
  ASSERT_TRUE(host);
  auto guest = phone(ioc, s.server.port(), "guest", netproto::ClientMessage{netproto::JoinRoom{"held"}});
  ASSERT_TRUE(guest);
  int client = guest->next_layer().native_handle();

  // The close and the FIN reach the server while its loop is held: it finds them together.
  s.halt();
  const std::uint8_t close[] = {0x88, 0x80, 0x11, 0x22, 0x33, 0x44};  // a masked close, no payload
  // Nothing left unread, so its socket ends with a FIN, not a reset.
  std::uint8_t sink[4096];
  while (::recv(client, sink, sizeof sink, MSG_DONTWAIT) > 0) {
  }
  ASSERT_EQ(::send(client, close, sizeof close, 0), static_cast<ssize_t>(sizeof close));
  boost::system::error_code ignored;
  guest->next_layer().close(ignored);
  s.resume();
  EXPECT_TRUE(testsupport::waitFor([&] { return s.logHas("'guest' (actor 2 in 'held') lost its connection, keeping its place"); }))
      << s.logText();
  s.halt();
  auto web = s.server.webStats();
  EXPECT_EQ(web.protocolErrors, 0u) << s.logText();
  EXPECT_EQ(web.wsDropped, 0u) << s.logText();
}

}  // namespace

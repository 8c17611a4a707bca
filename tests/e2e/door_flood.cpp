// A crowd of idle phones at the room-server's door, for the doors' end-to-end test and
// for bench figures: connections from many loopback addresses (127.0.0.2 on), each its
// own socket, that greet and then sit in the lobby saying nothing, as a flood of
// bots holding seats would.
//
//   door_flood enet|ws PORT [--addresses A] [--per-address P] [--total N] [--first-address F]
//              [--settle-seconds S]
//
// Once every connection is welcomed, refused or given up on (at most S seconds), prints
//   "greeted G, refused R, unanswered U, lost after the welcome L (settled in T s)"
// and holds the greeted ones (answering ENet's and WebSocket's keep-alives) until it is
// stopped (SIGTERM or SIGINT); then it closes them and exits 0.
#include <enet/enet.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "netproto/link.h"
#include "netproto/messages.h"
#include "netproto/settings.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::atomic<bool> stop{false};
void onSignal(int) { stop.store(true); }

// Gone: the connection ended before any answer (a connect nobody took, a reset).
// Lost: it ended after its welcome.
enum class Outcome { Waiting, Greeted, Refused, Gone, Lost };

struct Counts {
  int greeted = 0, refused = 0, waiting = 0, gone = 0, lost = 0;
};

struct Plan {
  int port = 0;
  int addresses = 128;
  int perAddress = 32;
  int total = 0;  // 0: addresses x perAddress
  int first = 2;  // the first address: 127.0.0.<first>, counting on into 127.0.1.x
  double settleSeconds = 20;
  std::string appId = "battle2d";

  int count() const { return total > 0 ? std::min(total, addresses * perAddress) : addresses * perAddress; }
  // 127.0.0.2, .3, ...: the address of connection i, perAddress of them each.
  std::string address(int i) const {
    int a = first + i / perAddress;
    return "127.0." + std::to_string(a / 256) + "." + std::to_string(a % 256);
  }
};

netproto::Bytes helloBytes(const Plan& plan, int i) {
  return netproto::encode(
      netproto::ClientMessage{netproto::Hello{netproto::kProtocolVersion, plan.appId, "idle" + std::to_string(i)}});
}

// What the first answer says: welcomed or refused; anything else changes nothing.
Outcome read(const std::uint8_t* data, std::size_t size, Outcome now) {
  auto m = netproto::decodeService(std::span<const std::uint8_t>(data, size));
  if (!m) return now;
  if (std::holds_alternative<netproto::Welcome>(*m)) return Outcome::Greeted;
  if (std::holds_alternative<netproto::Refused>(*m)) return Outcome::Refused;
  return now;
}

template <class Each>
Counts tally(int n, Each outcome) {
  Counts c;
  for (int i = 0; i < n; ++i) {
    Outcome o = outcome(i);
    if (o == Outcome::Greeted) ++c.greeted;
    else if (o == Outcome::Refused) ++c.refused;
    else if (o == Outcome::Waiting) ++c.waiting;
    else if (o == Outcome::Gone) ++c.gone;
    else ++c.lost;
  }
  return c;
}

void report(const Counts& c, Clock::time_point since) {
  double s = std::chrono::duration<double>(Clock::now() - since).count();
  std::cout << "greeted " << c.greeted << ", refused " << c.refused << ", unanswered " << c.waiting + c.gone
            << ", lost after the welcome " << c.lost << " (settled in " << s << " s)" << std::endl;
}

// ---- ENet: one host (one socket, one source port) per connection ----

int floodEnet(const Plan& plan) {
  if (enet_initialize() != 0) {
    std::cerr << "door_flood: ENet could not be initialised\n";
    return 2;
  }
  struct Conn {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    Outcome outcome = Outcome::Waiting;
  };
  int n = plan.count();
  std::vector<Conn> conns(static_cast<std::size_t>(n));
  auto begun = Clock::now();
  ENetAddress server{};
  enet_address_set_host_ip(&server, "127.0.0.1");
  server.port = static_cast<enet_uint16>(plan.port);
  for (int i = 0; i < n; ++i) {
    ENetAddress local{};
    enet_address_set_host_ip(&local, plan.address(i).c_str());
    local.port = 0;
    Conn& c = conns[static_cast<std::size_t>(i)];
    c.host = enet_host_create(&local, 1, netproto::kChannelCount, 0, 0);
    if (!c.host) {
      std::cerr << "door_flood: no socket for connection " << i << " (" << plan.address(i) << ")\n";
      return 2;
    }
    c.peer = enet_host_connect(c.host, &server, netproto::kChannelCount, 0);
    if (!c.peer) return 2;
  }
  auto service = [&] {
    ENetEvent ev;
    for (int i = 0; i < n; ++i) {
      Conn& c = conns[static_cast<std::size_t>(i)];
      if (!c.host) continue;
      while (enet_host_service(c.host, &ev, 0) > 0) {
        if (ev.type == ENET_EVENT_TYPE_CONNECT) {
          netproto::Bytes b = helloBytes(plan, i);
          enet_peer_send(c.peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
          c.outcome = read(ev.packet->data, ev.packet->dataLength, c.outcome);
          enet_packet_destroy(ev.packet);
        } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
          if (c.outcome == Outcome::Waiting) c.outcome = Outcome::Gone;
          if (c.outcome == Outcome::Greeted) c.outcome = Outcome::Lost;
        }
      }
    }
  };
  auto outcome = [&](int i) { return conns[static_cast<std::size_t>(i)].outcome; };
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan.settleSeconds));
  while (!stop.load() && Clock::now() < until && tally(n, outcome).waiting > 0) {
    service();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  report(tally(n, outcome), begun);
  while (!stop.load()) {
    service();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (auto& c : conns) {
    if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    if (c.host) enet_host_destroy(c.host);
  }
  enet_deinitialize();
  return 0;
}

// ---- WebSocket: one TCP connection per phone, all on one thread ----

struct WsConn : std::enable_shared_from_this<WsConn> {
  WsConn(asio::io_context& ioc, const Plan& plan, int index) : ws(ioc), plan(plan), index(index) {}
  websocket::stream<tcp::socket> ws;
  const Plan& plan;
  int index;
  Outcome outcome = Outcome::Waiting;
  beast::flat_buffer in;
  netproto::Bytes hello;

  void start() {
    beast::error_code ec;
    auto& sock = ws.next_layer();
    sock.open(tcp::v4(), ec);
    if (!ec) sock.bind(tcp::endpoint(asio::ip::make_address(plan.address(index)), 0), ec);
    if (ec) {
      outcome = Outcome::Gone;
      return;
    }
    tcp::endpoint server(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(plan.port));
    sock.async_connect(server, [self = shared_from_this()](beast::error_code e) {
      if (e) return self->gone();
      self->ws.async_handshake("127.0.0.1:" + std::to_string(self->plan.port), "/ws", [self](beast::error_code e2) {
        if (e2) return self->gone();
        self->ws.binary(true);
        self->hello = helloBytes(self->plan, self->index);
        self->ws.async_write(asio::buffer(self->hello), [self](beast::error_code e3, std::size_t) {
          if (e3) return self->gone();
          self->readNext();
        });
      });
    });
  }
  // Reading all along also answers the server's pings.
  void readNext() {
    ws.async_read(in, [self = shared_from_this()](beast::error_code e, std::size_t) {
      if (e) return self->gone();
      auto data = self->in.cdata();
      self->outcome = read(static_cast<const std::uint8_t*>(data.data()), data.size(), self->outcome);
      self->in.consume(self->in.size());
      self->readNext();
    });
  }
  void gone() {
    if (outcome == Outcome::Waiting) outcome = Outcome::Gone;
    if (outcome == Outcome::Greeted) outcome = Outcome::Lost;
  }
};

int floodWs(const Plan& plan) {
  asio::io_context ioc;
  int n = plan.count();
  std::vector<std::shared_ptr<WsConn>> conns;
  auto begun = Clock::now();
  for (int i = 0; i < n; ++i) {
    conns.push_back(std::make_shared<WsConn>(ioc, plan, i));
    conns.back()->start();
  }
  auto outcome = [&](int i) { return conns[static_cast<std::size_t>(i)]->outcome; };
  auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan.settleSeconds));
  while (!stop.load() && Clock::now() < until && tally(n, outcome).waiting > 0)
    ioc.run_for(std::chrono::milliseconds(20));
  report(tally(n, outcome), begun);
  while (!stop.load()) ioc.run_for(std::chrono::milliseconds(50));
  for (auto& c : conns) {
    beast::error_code ignored;
    c->ws.next_layer().close(ignored);
  }
  ioc.poll();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"idle phones at the room-server's door, from many loopback addresses"};
  std::string kind;
  Plan plan;
  app.add_option("kind", kind)->required()->check(CLI::IsMember({"enet", "ws"}));
  app.add_option("port", plan.port)->required()->check(CLI::Range(1, 65535));
  app.add_option("--addresses", plan.addresses, "source addresses, 127.0.0.2 on")->check(CLI::Range(1, 60000));
  app.add_option("--per-address", plan.perAddress, "connections from each")->check(CLI::Range(1, 4095));
  app.add_option("--total", plan.total, "at most this many in all (0: addresses x per-address)");
  app.add_option("--first-address", plan.first, "the first source address is 127.0.0.<this>")->check(CLI::Range(1, 254));
  app.add_option("--settle-seconds", plan.settleSeconds, "how long to wait for the answers");
  app.add_option("--app-id", plan.appId);
  CLI11_PARSE(app, argc, argv);
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  return kind == "enet" ? floodEnet(plan) : floodWs(plan);
}

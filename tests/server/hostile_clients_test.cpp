// The real service over real ENet sockets on loopback, against clients that do not play
// by the rules: a crowd of connections from one address that never greet, and a sender of
// a message far over the limit.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "server/enet_server.h"

namespace np = netproto;

namespace {

// A bare ENet client that speaks the protocol by hand. bindIp picks the source address,
// so that one test can play both a hostile address and an honest one on loopback.
struct WireClient {
  explicit WireClient(std::uint16_t port, const char* bindIp = nullptr) {
    ENetAddress local{};
    if (bindIp) enet_address_set_host_ip(&local, bindIp);
    host = enet_host_create(bindIp ? &local : nullptr, 1, np::kChannelCount, 0, 0);
    ENetAddress to{};
    enet_address_set_host_ip(&to, "127.0.0.1");
    to.port = port;
    if (host) peer = enet_host_connect(host, &to, np::kChannelCount, 0);
  }
  ~WireClient() {
    if (host) enet_host_destroy(host);
  }
  WireClient(const WireClient&) = delete;
  WireClient& operator=(const WireClient&) = delete;

  void pump() {
    if (!host) return;
    ENetEvent ev;
    while (enet_host_service(host, &ev, 0) > 0) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        connected = true;
        if (!greetAs.empty()) send(np::Hello{np::kProtocolVersion, "battle2d", greetAs});
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        closed = true;
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (auto m = np::decodeService(std::span<const std::uint8_t>(ev.packet->data, ev.packet->dataLength)))
          got.push_back(std::move(*m));
        enet_packet_destroy(ev.packet);
      }
    }
  }
  void sendBytes(const np::Bytes& b) {
    enet_peer_send(peer, 0, enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(host);
  }
  void send(const np::ClientMessage& m) { sendBytes(np::encode(m)); }
  template <class M>
  const M* find() const {
    for (auto& m : got)
      if (auto* x = std::get_if<M>(&m)) return x;
    return nullptr;
  }

  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::string greetAs;  // says hello with this nickname once connected; silent when empty
  bool connected = false, closed = false;
  std::vector<np::ServiceMessage> got;
};

// Pumps the clients until done() holds; false after the limit, which is generous: the
// service runs on a thread of its own and the machine may be loaded.
bool pumpUntil(const std::vector<WireClient*>& clients, const std::function<bool()>& done, double seconds = 60) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    for (auto* c : clients) c->pump();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The service's log so far; how many lines hold text.
int linesWith(server::EmbeddedService& e, std::vector<std::string>& log, const std::string& text) {
  for (auto& l : e.takeLog()) log.push_back(l);
  int n = 0;
  for (auto& l : log) n += l.find(text) != std::string::npos;
  return n;
}

}  // namespace

TEST(HostileClients, SilentCrowdFromOneAddressLeavesRoomForAPlayer) {
  server::ServiceSettings s;
  s.maxPeers = 40;
  s.maxPeersPerAddress = 8;
  s.helloSeconds = 2;
  // A crowd pumped by one busy thread can look like a lossy link to ENet; this is about
  // the seats, not about how long a lossy link may take to greet.
  s.helloLossySeconds = 2;
  std::string why;
  auto service = server::EmbeddedService::start(s, "127.0.0.1", 0, &why);
  ASSERT_TRUE(service) << why;

  // More silent connections from 127.0.0.2 than the service has seats.
  std::vector<std::unique_ptr<WireClient>> crowd;
  std::vector<WireClient*> all;
  for (int i = 0; i < 60; ++i) {
    crowd.push_back(std::make_unique<WireClient>(service->port(), "127.0.0.2"));
    ASSERT_TRUE(crowd.back()->peer) << "client " << i;
    all.push_back(crowd.back().get());
  }
  std::vector<std::string> log;
  ASSERT_TRUE(pumpUntil(all, [&] { return linesWith(*service, log, "too many connections from one address") > 0; }))
      << "the address's limit refuses the rest";

  WireClient player(service->port());
  player.greetAs = "Player";
  all.push_back(&player);
  ASSERT_TRUE(pumpUntil(all, [&] { return player.find<np::Welcome>() != nullptr; })) << "a real player still gets in";

  // Every silent one that got a seat loses it at the hello deadline.
  std::vector<WireClient*> seated;
  for (auto& c : crowd)
    if (c->connected) seated.push_back(c.get());
  ASSERT_FALSE(seated.empty());
  ASSERT_TRUE(pumpUntil(all, [&] {
    for (auto* c : seated)
      if (!c->closed) return false;
    return true;
  }));
  EXPECT_GE(linesWith(*service, log, "no hello within 2 s"), 1);
  EXPECT_FALSE(player.closed);
  for (auto& l : log) EXPECT_EQ(l.find("'Player' refused"), std::string::npos) << l;
}

TEST(HostileClients, OversizedMessageDropsItsSenderBeforeItIsBuffered) {
  std::string why;
  auto service = server::EmbeddedService::start(server::ServiceSettings{}, "127.0.0.1", 0, &why);
  ASSERT_TRUE(service) << why;
  WireClient a(service->port()), b(service->port());
  a.greetAs = "A";
  b.greetAs = "B";
  std::vector<WireClient*> both{&a, &b};
  ASSERT_TRUE(pumpUntil(both, [&] { return a.find<np::Welcome>() && b.find<np::Welcome>(); }));
  a.send(np::CreateRoom{"r", 2, true, true, {}});
  ASSERT_TRUE(pumpUntil(both, [&] { return a.find<np::JoinedRoom>() != nullptr; }));
  b.send(np::JoinRoom{"r"});
  ASSERT_TRUE(pumpUntil(both, [&] { return b.find<np::JoinedRoom>() != nullptr; }));

  // A call of exactly the limit is relayed whole, with what the service adds around it:
  // its arguments are nine strings (a phone reads none longer than 1 KB).
  const std::size_t limit = server::ServiceSettings{}.maxMessageBytes;
  const std::size_t base = np::encode(np::ClientMessage{np::Call{5, np::CallTarget::Others, "RPC_Big", {{0x99}}}}).size();
  std::size_t fill = limit - base - 9 * 3;
  np::Call call{5, np::CallTarget::Others, "RPC_Big", {{0x99}}};
  for (int i = 0; i < 9; ++i) {
    std::size_t n = i < 8 ? fill / 9 : fill - 8 * (fill / 9);
    call.args.bytes.insert(call.args.bytes.end(), {0xda, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)});
    call.args.bytes.insert(call.args.bytes.end(), n, 'x');
  }
  np::Bytes callBytes = np::encode(np::ClientMessage{call});
  ASSERT_EQ(callBytes.size(), limit);
  a.sendBytes(callBytes);
  ASSERT_TRUE(pumpUntil(both, [&] { return b.find<np::CallFrom>() != nullptr; }));
  EXPECT_EQ(b.find<np::CallFrom>()->args, call.args);

  a.sendBytes(np::Bytes(1 << 20, 0x90));
  ASSERT_TRUE(pumpUntil(both, [&] { return a.closed; })) << "the sender is dropped";
  auto* error = a.find<np::Error>();
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("a message of 1048576 bytes"), std::string::npos) << error->message;
  ASSERT_TRUE(pumpUntil(both, [&] { return b.find<np::PlayerLeft>() != nullptr; }));
  EXPECT_FALSE(b.closed);
  ASSERT_TRUE(pumpUntil(both, [&] { return service->stats().dropped == 1; }));
  EXPECT_EQ(service->stats().oversized, 1u);
}

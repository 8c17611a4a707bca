#include "server/enet_server.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "server/enet_peer_window.h"
#include "server/outbound.h"

namespace server {
namespace {

bool initEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = enet_initialize() == 0; });
  return ok;
}

double threadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

bool parseHost(const std::string& host, ENetAddress& address, std::string* error) {
  if (enet_address_set_host_ip(&address, host == "localhost" ? "127.0.0.1" : host.c_str()) == 0) return true;
  if (error) *error = "'" + host + "' is not an IP address";
  return false;
}

// A host bound to address; shared: with SO_REUSEPORT, so that the other workers' hosts
// can bind the same port. enet_host_create binds at once, so a shared one is made
// unbound and bound here after the option is set.
ENetHost* openHost(ENetAddress address, std::size_t peers, bool shared) {
  if (!shared) return enet_host_create(&address, peers, netproto::kChannelCount, 0, 0);
  ENetHost* h = enet_host_create(nullptr, peers, netproto::kChannelCount, 0, 0);
  if (!h) return nullptr;
  int one = 1;
  if (::setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0 ||
      enet_socket_bind(h->socket, &address) != 0) {
    enet_host_destroy(h);
    return nullptr;
  }
  h->address = address;
  return h;
}

// The port a host got (ENet keeps the asked-for one, 0 for a free one: the socket knows).
std::uint16_t boundPort(ENetHost* h) {
  ENetAddress bound{};
  if (enet_socket_get_address(h->socket, &bound) == 0) return bound.port;
  return h->address.port;
}

}  // namespace

std::size_t largestAnnouncedMessage(const std::uint8_t* data, std::size_t length, std::uint16_t* peerId,
                                    std::uint8_t* session) {
  if (length < sizeof(enet_uint16)) return 0;
  enet_uint16 word;
  std::memcpy(&word, data, sizeof word);
  enet_uint16 header = ENET_NET_TO_HOST_16(word);
  // Compressed datagrams are dropped whole by a host without a compressor, as ours is.
  if (header & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return 0;
  if (peerId) *peerId = header & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  if (session) *session = static_cast<std::uint8_t>((header & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT);
  std::size_t at = (header & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(enet_uint16);
  std::size_t largest = 0;
  while (at + sizeof(ENetProtocolCommandHeader) <= length) {
    enet_uint8 number = data[at] & ENET_PROTOCOL_COMMAND_MASK;
    if (number == ENET_PROTOCOL_COMMAND_NONE || number >= ENET_PROTOCOL_COMMAND_COUNT) break;
    std::size_t size = enet_protocol_command_size(number);
    if (size == 0 || at + size > length) break;
    ENetProtocol command;
    std::memcpy(&command, data + at, size);
    std::size_t payload = 0, message = 0;
    switch (number) {
      case ENET_PROTOCOL_COMMAND_SEND_RELIABLE: payload = message = ENET_NET_TO_HOST_16(command.sendReliable.dataLength); break;
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        payload = message = ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
        payload = message = ENET_NET_TO_HOST_16(command.sendUnsequenced.dataLength);
        break;
      case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
      case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
        payload = ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
        message = ENET_NET_TO_HOST_32(command.sendFragment.totalLength);
        break;
      default: break;
    }
    largest = std::max(largest, message);
    at += size + payload;
  }
  return largest;
}

// The ENet peers' outbound path; WebSocket peers have theirs in WebTransport.
struct EnetServer::Impl : Outbox {
  Impl(ServiceSettings s, std::function<void(const std::string&)> log)
      : routes(*this), service(std::move(s), routes, log), logFn(std::move(log)), start(std::chrono::steady_clock::now()) {}
  // The web side goes before the service; what the service says meanwhile goes nowhere.
  ~Impl() { routes.useWeb(nullptr); }

  double now() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }

  void send(PeerId id, const Bytes& bytes, Channel channel) override {
    ENetPeer* peer = find(id);
    if (!peer) return;
    enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), flags);
    if (enet_peer_send(peer, static_cast<enet_uint8>(channel), packet) != 0) enet_packet_destroy(packet);
  }
  // Every relayed message looks its receiver up: first in a small table by the id's low
  // bits (ids are handed out in order, so live ones rarely share a slot), checked against
  // the peer's own id, then in the map.
  static constexpr std::size_t kRecent = 8192;
  void remember(PeerId id, ENetPeer* peer) {
    peers[id] = peer;
    recent[id % kRecent] = peer;
  }
  void forget(PeerId id) {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    if (recent[id % kRecent] == it->second) recent[id % kRecent] = nullptr;
    peers.erase(it);
  }
  ENetPeer* find(PeerId id) const {
    ENetPeer* p = recent[id % kRecent];
    if (p && p->data == reinterpret_cast<void*>(static_cast<std::uintptr_t>(id))) return p;
    auto it = peers.find(id);
    return it == peers.end() ? nullptr : it->second;
  }

  // ENet pings a quiet peer every half second and counts each ping or other reliable
  // command that went unanswered in time: a link that lost a few within its first
  // seconds shows here. One late answer (a busy machine) is not taken for a lossy link.
  bool losingPackets(PeerId id) const override {
    const ENetPeer* peer = find(id);
    return peer && (peer->packetsLost > 1 || peer->packetLoss > 0);
  }

  void drop(PeerId id, const std::string& /*reason*/) override {
    auto it = peers.find(id);
    if (it == peers.end()) return;
    // After what is queued has gone out; the disconnect event then tells the service.
    enet_peer_disconnect_later(it->second, 0);
  }

  // Runs on every datagram before ENet takes it in: a message announced over the
  // service's limit marks its sender, whom the service then drops. ENet itself refuses
  // to buffer it (maximumPacketSize), so the first fragment is all that ever arrives.
  static int ENET_CALLBACK intercept(ENetHost* host, ENetEvent*) {
    Impl* self = current;
    if (!self) return 0;
    self->windowOf(host).beforeDatagram(host->receivedData, host->receivedDataLength);
    std::uint16_t id = ENET_PROTOCOL_MAXIMUM_PEER_ID;
    std::uint8_t session = 0;
    std::size_t largest = largestAnnouncedMessage(host->receivedData, host->receivedDataLength, &id, &session);
    if (largest <= self->service.settings().maxMessageBytes || id >= host->peerCount) return 0;
    ENetPeer* peer = &host->peers[id];
    // Only a datagram ENet would take as this peer's: connected, same address, same session.
    if ((peer->state != ENET_PEER_STATE_CONNECTED && peer->state != ENET_PEER_STATE_DISCONNECT_LATER) ||
        peer->address.host != host->receivedAddress.host || peer->address.port != host->receivedAddress.port ||
        (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer->incomingSessionID) || !peer->data)
      return 0;
    self->oversized.emplace_back(static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data)), largest);
    return 0;
  }

  // The limits every host of the server keeps, its own and the door.
  void configure(ENetHost* h) {
    const ServiceSettings& st = service.settings();
    // ENet would take messages of up to 32 MB and buffer each whole before handing it
    // over. The largest it may hold is the service's limit, with room for what the
    // service adds around a relayed message and for the room-list pieces a phone
    // accepts, and a peer may not have more than a few of them waiting.
    h->maximumPacketSize = std::max(st.maxMessageBytes + 64, netproto::DecodeLimits{}.maxBytes);
    h->maximumWaitingData = 8 * h->maximumPacketSize;
    // Half-open handshakes from one address never reach the service's own limit; ENet
    // ignores connects beyond twice it, which leaves room for the service to refuse the
    // ones in between with a reason.
    if (st.maxPeersPerAddress > 0)
      h->duplicatePeers = std::min<std::size_t>(2 * static_cast<std::size_t>(st.maxPeersPerAddress),
                                                ENET_PROTOCOL_MAXIMUM_PEER_ID);
    h->intercept = &Impl::intercept;
    // A bigger receive buffer than ENet's own, so a crowd of connects is not lost at once.
    enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
  }

  PeerWindow& windowOf(const ENetHost* h) { return h == door ? doorWindow : window; }

  void handle(ENetEvent& ev) {
    double t = now();
    switch (ev.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        PeerId id = nextPeer++;
        ev.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        remember(id, ev.peer);
        char ip[64] = "";
        if (enet_address_get_host_ip(&ev.peer->address, ip, sizeof ip) != 0) ip[0] = 0;
        // Without a door of its own, the server's own port is where phones arrive.
        service.connected(id, t, ip, !door || ev.peer->host == door);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
        Channel ch = ev.channelID == 0 ? Channel::Reliable : Channel::Sequenced;
        if (id != 0) service.received(id, std::span<const std::uint8_t>(ev.packet->data, ev.packet->dataLength), ch, t);
        enet_packet_destroy(ev.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
        if (id != 0) {
          forget(id);
          service.disconnected(id, t);
        }
        ev.peer->data = nullptr;
        break;
      }
      default: break;
    }
  }

  // One host's traffic: waits up to timeout for it, then handles every event that came.
  void drain(ENetHost* h, enet_uint32 timeout) {
    ENetEvent ev;
    int r = enet_host_service(h, &ev, timeout);
    while (r > 0) {
      handle(ev);
      r = enet_host_check_events(h, &ev);
    }
  }

  // Ends a host: its peers are gone for the service (no goodbye: they time out).
  void destroy(ENetHost*& h) {
    if (!h) return;
    for (std::size_t i = 0; i < h->peerCount; ++i) {
      ENetPeer& peer = h->peers[i];
      if (!peer.data) continue;
      auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer.data));
      forget(id);
      service.disconnected(id, now());
      peer.data = nullptr;
    }
    windowOf(h).release();
    enet_host_destroy(h);
    h = nullptr;
  }

  PeerRoutes routes;  // the service's sends, to ENet's path here or the web's
  RoomService service;
  std::function<void(const std::string&)> logFn;
  std::chrono::steady_clock::time_point start;
  ENetHost* host = nullptr;  // the server's own port
  // The door port that the process's other servers bind too; nullptr: the own port is
  // where phones arrive, as for a server alone.
  ENetHost* door = nullptr;
  std::vector<std::pair<PeerId, std::size_t>> oversized;  // found by intercept, for the service
  static thread_local Impl* current;  // the server whose loop runs on this thread
  std::unordered_map<PeerId, ENetPeer*> peers;
  std::vector<ENetPeer*> recent = std::vector<ENetPeer*>(kRecent);
  PeerId nextPeer = 1;
  std::optional<WebSettings> webSettings;
  std::unique_ptr<WebTransport> web;  // after the service: it goes first
  std::unique_ptr<WebOutbox> webOut;  // after the web side: it goes before it
  double cpu = 0;
  double cpuBase = -1;
  double nextTick = 0;
  PeerWindow window;      // of the host's peer slots, the ones ENet walks
  PeerWindow doorWindow;  // the same for the door's

};

thread_local EnetServer::Impl* EnetServer::Impl::current = nullptr;

namespace {
// Points intercept at the server whose host is being serviced, for one scope.
struct Servicing {
  explicit Servicing(EnetServer::Impl* impl) : previous(EnetServer::Impl::current) { EnetServer::Impl::current = impl; }
  ~Servicing() { EnetServer::Impl::current = previous; }
  EnetServer::Impl* previous;
};
}  // namespace

EnetServer::EnetServer(ServiceSettings settings, std::function<void(const std::string&)> log)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(log))) {}

EnetServer::~EnetServer() { shutdown(); }

void EnetServer::serveWeb(WebSettings settings) { impl_->webSettings = std::move(settings); }

bool EnetServer::start(const std::string& host, std::uint16_t port, std::string* error) {
  if (!impl_->webSettings) return startEnet(host, port, error);
  // One port number for both: with port 0 the UDP port ENet got may be taken on TCP, so
  // a few tries.
  for (int attempt = 0;; ++attempt) {
    if (!startEnet(host, port, error)) return false;
    impl_->web = std::make_unique<WebTransport>(
        *impl_->webSettings, impl_->service, [impl = impl_.get()] { return impl->now(); },
        impl_->logFn);
    if (impl_->web->start(host, port_, error)) {
      impl_->webOut = std::make_unique<WebOutbox>(*impl_->web);
      impl_->routes.useWeb(impl_->webOut.get());
      return true;
    }
    impl_->web.reset();
    impl_->destroy(impl_->host);
    port_ = 0;
    if (port != 0 || attempt == 20) return false;
  }
}

bool EnetServer::startEnet(const std::string& host, std::uint16_t port, std::string* error) {
  if (!initEnet()) {
    if (error) *error = "ENet could not be initialised";
    return false;
  }
  ENetAddress address{};
  if (!parseHost(host, address, error)) return false;
  address.port = port;
  int peers = impl_->service.settings().maxPeers;
  if (peers < 1 || peers > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    if (error) *error = "maxPeers must be 1.." + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID);
    return false;
  }
  impl_->host = openHost(address, static_cast<std::size_t>(peers), false);
  if (!impl_->host) {
    if (error) *error = "cannot bind " + host + ":" + std::to_string(port) + " (in use?)";
    return false;
  }
  impl_->window.attach(impl_->host);
  impl_->configure(impl_->host);
  port_ = boundPort(impl_->host);
  return true;
}

bool EnetServer::openDoor(const std::string& host, std::uint16_t port, std::string* error) {
  if (!impl_->host) {
    if (error) *error = "the server is not started";
    return false;
  }
  closeDoor();
  ENetAddress address{};
  if (!parseHost(host, address, error)) return false;
  // With port 0 the UDP port ENet got may be taken on TCP, so a few tries.
  for (int attempt = 0;; ++attempt) {
    address.port = port;
    ENetHost* door = openHost(address, static_cast<std::size_t>(impl_->service.settings().maxPeers), true);
    if (!door) {
      if (error) *error = "cannot bind the door " + host + ":" + std::to_string(port) + " (in use without SO_REUSEPORT?)";
      return false;
    }
    impl_->door = door;
    impl_->doorWindow.attach(door);
    impl_->configure(door);
    doorPort_ = boundPort(door);
    if (!impl_->web || impl_->web->openDoor(host, doorPort_, error)) return true;
    closeDoor();
    if (port != 0 || attempt == 20) return false;
  }
}

void EnetServer::closeDoor() {
  if (impl_->web) impl_->web->closeDoor();
  if (!impl_->door) return;
  Servicing servicing(impl_.get());
  impl_->destroy(impl_->door);
  doorPort_ = 0;
}

void EnetServer::serviceOnce(int timeoutMs) {
  if (!impl_->host) return;
  Servicing servicing(impl_.get());
  double cpu0 = threadCpu();
  ENetHost* door = impl_->door;
  if (impl_->web) {
    // One wait for every transport: WebSocket traffic or a UDP datagram ends it.
    int fds[2] = {impl_->host->socket, door ? door->socket : -1};
    impl_->web->wait(std::span<const int>(fds, door ? 2 : 1), timeoutMs);
    impl_->drain(impl_->host, 0);
  } else if (door) {
    pollfd fds[2] = {{impl_->host->socket, POLLIN, 0}, {door->socket, POLLIN, 0}};
    ::poll(fds, 2, timeoutMs);
    impl_->drain(impl_->host, 0);
  } else {
    impl_->drain(impl_->host, static_cast<enet_uint32>(timeoutMs));
  }
  if (door) impl_->drain(door, 0);
  for (auto& [id, bytes] : impl_->oversized) impl_->service.oversized(id, bytes, impl_->now());
  impl_->oversized.clear();
  if (impl_->web) impl_->web->poll();
  // The periodic work walks every room: on a timer, not on every turn of a busy loop.
  if (double t = impl_->now(); t >= impl_->nextTick) {
    impl_->service.tick(t);
    impl_->window.fit();
    if (door) impl_->doorWindow.fit();
    impl_->nextTick = t + kTickSeconds;
  }
  enet_host_flush(impl_->host);
  if (door) enet_host_flush(door);
  // Thread CPU time: the waits cost none.
  impl_->cpu += threadCpu() - cpu0;
}

void EnetServer::run(const std::atomic<bool>& stop) {
  while (!stop.load()) serviceOnce(5);
  shutdown();
}

void EnetServer::shutdown() {
  if (impl_->web) impl_->web->shutdown();
  if (!impl_->host) return;
  Servicing servicing(impl_.get());
  for (auto& [id, peer] : impl_->peers) enet_peer_disconnect(peer, 0);
  ENetHost* hosts[2] = {impl_->host, impl_->door};
  for (ENetHost* h : hosts)
    if (h) enet_host_flush(h);
  // A short grace for the goodbyes to go out; peers that do not answer time out.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!impl_->peers.empty() && std::chrono::steady_clock::now() < until) {
    for (ENetHost* h : hosts) {
      if (!h) continue;
      ENetEvent ev;
      while (std::chrono::steady_clock::now() < until && enet_host_service(h, &ev, impl_->door ? 5 : 10) > 0) {
        if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer->data) {
          auto id = static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(ev.peer->data));
          impl_->forget(id);
          impl_->service.disconnected(id, impl_->now());
          ev.peer->data = nullptr;
        }
      }
    }
  }
  impl_->destroy(impl_->door);
  impl_->destroy(impl_->host);
  impl_->peers.clear();
}

RoomService& EnetServer::service() { return impl_->service; }
double EnetServer::cpuSeconds() const { return impl_->cpu; }
WebStats EnetServer::webStats() const { return impl_->web ? impl_->web->stats() : WebStats{}; }
bool EnetServer::servesWeb() const { return impl_->web != nullptr; }

// ---- embedded ----

std::unique_ptr<EmbeddedService> EmbeddedService::start(const ServiceSettings& settings, const std::string& host,
                                                        std::uint16_t port, std::string* error) {
  std::unique_ptr<EmbeddedService> e(new EmbeddedService());
  EmbeddedService* self = e.get();
  e->server_ = std::make_unique<EnetServer>(settings, [self](const std::string& line) {
    std::lock_guard lock(self->mutex_);
    self->lines_.push_back(line);
  });
  if (!e->server_->start(host, port, error)) return nullptr;
  e->port_ = e->server_->port();
  e->thread_ = std::thread([self] {
    while (!self->stop_.load()) {
      self->server_->serviceOnce(5);
      ServiceStats s = self->server_->service().stats();
      std::lock_guard lock(self->mutex_);
      self->stats_ = s;
    }
    self->server_->shutdown();
  });
  return e;
}

EmbeddedService::~EmbeddedService() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

std::vector<std::string> EmbeddedService::takeLog() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  out.swap(lines_);
  return out;
}

ServiceStats EmbeddedService::stats() {
  std::lock_guard lock(mutex_);
  return stats_;
}

ServiceSettings serviceSettingsFor(const netproto::ConnectionSettings& c) {
  ServiceSettings s;
  s.appId = c.appId;
  s.protocolVersion = c.protocolVersion;
  return s;
}

std::unique_ptr<EmbeddedService> ensureServiceFor(const netproto::ConnectionSettings& settings, std::string* why) {
  if (!netproto::isLoopback(settings.host)) {
    if (why) *why = "the settings name " + settings.host + ", not this machine";
    return nullptr;
  }
  std::string error;
  auto e = EmbeddedService::start(serviceSettingsFor(settings), "127.0.0.1", settings.port, &error);
  if (!e && why) *why = "a service is listening on 127.0.0.1:" + std::to_string(settings.port) + " already (" + error + ")";
  return e;
}

std::unique_ptr<EmbeddedService> startOnFreePort(const netproto::ConnectionSettings& shipped,
                                                 netproto::ConnectionSettings& forPhones, std::string* error) {
  auto e = EmbeddedService::start(serviceSettingsFor(shipped), "127.0.0.1", 0, error);
  if (!e) return nullptr;
  forPhones = shipped;
  forPhones.host = "127.0.0.1";
  forPhones.port = e->port();
  return e;
}

}  // namespace server

// The web port's listener: the accept loop and its doors (the total and per-address
// limits, the pause when descriptors run out), and the transport's face to EnetServer.
// The sessions it starts are compiled elsewhere (web_sessions_plain.cpp,
// web_sessions_tls.cpp): this unit includes no Beast.
#include "server/web_server.h"

#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <optional>
#include <vector>

#include "server/address_key.h"
#include "server/web_context.h"
#include "server/web_tls.h"

namespace server {

namespace web {

void Context::forget(std::uint64_t key) {
  auto it = connections.find(key);
  if (it == connections.end()) return;
  perAddress->remove(it->second.address);
  connections.erase(it);
  stats.connections = connections.size();
}

void Context::queued(std::ptrdiff_t delta) {
  queuedBytes = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(queuedBytes) + delta);
  queuedPeak = std::max(queuedPeak, queuedBytes);
  // A crowd of slow readers leaves the heap grown by what they held, long after they are
  // gone; once the bytes have drained, glibc is asked to give the freed pages back. At
  // most once a second, and only after a burst worth it.
  constexpr std::size_t kBurst = 4 << 20;
  if (queuedPeak >= kBurst && queuedBytes < kBurst / 8) {
    auto now = std::chrono::steady_clock::now();
    if (now - lastTrim >= std::chrono::seconds(1)) {
      lastTrim = now;
      queuedPeak = queuedBytes;
      ::malloc_trim(0);
    }
  }
}

}  // namespace web

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// One listening socket: the worker's own port, or the door that every worker binds.
struct WebTransport::Acceptor {
  Acceptor(asio::io_context& ioc, bool door) : acceptor(ioc), pause(ioc), door(door) {}
  tcp::acceptor acceptor;
  asio::steady_timer pause;
  bool door;
  bool outOfFilesLogged = false;
};

namespace {
// A copy of one of the other transport's sockets, watched for reading.
struct Watch {
  std::optional<asio::posix::stream_descriptor> fd;
  int watched = -1;
  bool pending = false;
};
}  // namespace

struct WebTransport::Listener {
  explicit Listener(asio::io_context& ioc) : own(ioc, false), door(ioc, true) {}
  Acceptor own, door;
  Watch watches[2];
};

WebTransport::WebTransport(WebSettings settings, RoomService& service, std::function<double()> clock,
                           std::function<void(const std::string&)> log)
    : ctx_(std::make_unique<web::Context>(std::move(settings), service, std::move(clock), std::move(log))),
      listener_(std::make_unique<Listener>(ctx_->ioc)) {}

WebTransport::~WebTransport() { shutdown(); }

void WebTransport::pauseAccept(Acceptor& a) {
  // Out of descriptors the listening socket stays readable with the connection still
  // queued: accepting again at once would only spin. A short pause lets connections
  // close; the ones queued meanwhile are taken then.
  auto& c = *ctx_;
  ++c.stats.acceptPauses;
  if (!a.outOfFilesLogged) {
    a.outOfFilesLogged = true;
    c.log("web port: out of file descriptors; accepting again in a moment (raise the limit or lower maxPeers)");
  }
  a.pause.expires_after(std::chrono::milliseconds(100));
  a.pause.async_wait([this, &a](error_code ec) {
    if (!ec && !ctx_->stopping && a.acceptor.is_open()) accept(a);
  });
}

void WebTransport::accept(Acceptor& a) {
  a.acceptor.async_accept([this, &a](error_code ec, tcp::socket socket) {
    auto& c = *ctx_;
    if (ec) {
      if (ec == asio::error::operation_aborted || c.stopping || !a.acceptor.is_open()) return;
      if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_memory) {
        pauseAccept(a);
        return;
      }
      accept(a);
      return;
    }
    a.outOfFilesLogged = false;
    error_code peerEc;
    auto remote = socket.remote_endpoint(peerEc);
    std::string key = peerEc ? std::string() : c.doorKey(remote.address().to_string());
    int limit = c.service.settings().maxPeersPerAddress;
    if (c.connections.size() >= static_cast<std::size_t>(std::max(1, c.service.settings().maxPeers))) {
      // As many connections as the service takes peers; more would only hold memory.
      ++c.stats.httpRefused;
      error_code ignored;
      socket.close(ignored);
    } else if (!key.empty() && !c.perAddress->addWithin(key, limit)) {
      // One address's share over every worker, counted from the accept, before any byte
      // is read: a crowd of unfinished requests from one place cannot hold the doors shut
      // for the others.
      ++c.stats.refusedAddress;
      error_code ignored;
      socket.close(ignored);
    } else {
      std::uint64_t k = c.nextKey++;
      if (key.empty()) c.perAddress->add(key);
      // Known before the session starts: its WebSocket peer says where it arrived.
      c.connections[k] = web::Context::Open{{}, key, a.door};
      // The context current now, for TLS; a reload later leaves this connection on it.
      auto session = c.settings.tls ? web::startTlsSession(c, k, std::move(socket), c.settings.tls->current())
                                    : web::startPlainSession(c, k, std::move(socket));
      if (auto it = c.connections.find(k); it != c.connections.end()) it->second.conn = session;
      c.stats.connections = c.connections.size();
    }
    accept(a);
  });
}

bool WebTransport::listen(Acceptor& l, const std::string& host, std::uint16_t port, bool shared, std::string* error) {
  if (ctx_->settings.tls && !ctx_->settings.tls->current()) {
    if (error) *error = "the TLS certificate was not loaded";
    return false;
  }
  error_code ec;
  auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
  if (ec) {
    if (error) *error = "'" + host + "' is not an IP address";
    return false;
  }
  tcp::endpoint ep(address, port);
  auto& a = l.acceptor;
  a.open(ep.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec && shared) {
    // Every worker listens here: the kernel hands each new connection to one of them.
    int one = 1;
    if (::setsockopt(a.native_handle(), SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0)
      ec = error_code(errno, boost::system::system_category());
  }
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot bind TCP " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    error_code ignored;
    a.close(ignored);
    return false;
  }
  accept(l);
  return true;
}

bool WebTransport::start(const std::string& host, std::uint16_t port, std::string* error) {
  return listen(listener_->own, host, port, false, error);
}

bool WebTransport::openDoor(const std::string& host, std::uint16_t port, std::string* error) {
  closeDoor();
  return listen(listener_->door, host, port, true, error);
}

void WebTransport::closeDoor() {
  error_code ignored;
  listener_->door.acceptor.close(ignored);
  listener_->door.pause.cancel();
}

void WebTransport::wait(std::span<const int> fds, int timeoutMs) {
  auto& m = *ctx_;
  auto& l = *listener_;
  if (m.ioc.stopped()) m.ioc.restart();
  pollfd ready[2];
  std::size_t n = std::min(fds.size(), std::size(l.watches));
  for (std::size_t i = 0; i < n; ++i) {
    Watch& w = l.watches[i];
    int fd = fds[i];
    if (!w.fd || w.watched != fd) {
      w.fd.reset();
      w.fd.emplace(m.ioc, ::dup(fd));
      w.watched = fd;
      w.pending = false;
    }
    if (!w.pending) {
      w.pending = true;
      w.fd->async_wait(asio::posix::descriptor_base::wait_read, [&w](error_code) { w.pending = false; });
    }
    ready[i] = pollfd{fd, POLLIN, 0};
  }
  // A copy kept of a socket no longer watched would hold its port open.
  for (std::size_t i = n; i < std::size(l.watches); ++i)
    if (l.watches[i].fd) l.watches[i] = Watch{};
  // Armed first, looked at second: what came in between is seen here, what comes later
  // wakes the wait.
  if (n > 0 && ::poll(ready, n, 0) > 0) {
    m.ioc.poll();
    return;
  }
  m.ioc.run_one_for(std::chrono::milliseconds(timeoutMs));
  m.ioc.poll();
}

void WebTransport::poll() {
  if (ctx_->ioc.stopped()) ctx_->ioc.restart();
  ctx_->ioc.poll();
}

void WebTransport::shutdown() {
  auto& m = *ctx_;
  if (m.stopping) return;
  m.stopping = true;
  error_code ignored;
  for (Acceptor* a : {&listener_->own, &listener_->door}) {
    a->acceptor.close(ignored);
    a->pause.cancel();
  }
  for (Watch& w : listener_->watches) w.fd.reset();
  for (auto& [id, w] : m.peers)
    if (auto s = w.lock()) s->drop();
  // A short grace for the goodbyes, as the ENet side gives; then every socket is cut.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
  while (!m.peers.empty() && std::chrono::steady_clock::now() < until) {
    if (m.ioc.stopped()) m.ioc.restart();
    m.ioc.run_one_for(std::chrono::milliseconds(10));
  }
  std::vector<std::shared_ptr<web::Connection>> open;
  for (auto& [key, o] : m.connections)
    if (auto c = o.conn.lock()) open.push_back(c);
  for (auto& c : open) c->stop();
  if (m.ioc.stopped()) m.ioc.restart();
  m.ioc.poll();
}

void WebTransport::send(PeerId peer, const Bytes& bytes) {
  auto it = ctx_->peers.find(peer);
  if (it == ctx_->peers.end()) return;
  if (auto s = it->second.lock()) s->send(bytes);
}

void WebTransport::drop(PeerId peer, const std::string&) {
  auto it = ctx_->peers.find(peer);
  if (it == ctx_->peers.end()) return;
  if (auto s = it->second.lock()) s->drop();
}

WebStats WebTransport::stats() const { return ctx_->stats; }

}  // namespace server

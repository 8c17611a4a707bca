// The web port's listener: the accept loop and its doors (the total and per-address
// limits, the pause when descriptors run out), and the transport's face to EnetServer.
// The sessions it starts are compiled elsewhere (web_sessions_plain.cpp,
// web_sessions_tls.cpp): this unit includes no Beast.
#include "server/web_server.h"

#include <malloc.h>
#include <poll.h>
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
  auto a = perAddress.find(it->second.address);
  if (a != perAddress.end() && --a->second <= 0) perAddress.erase(a);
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

struct WebTransport::Listener {
  explicit Listener(asio::io_context& ioc) : acceptor(ioc), pause(ioc) {}
  tcp::acceptor acceptor;
  asio::steady_timer pause;
  std::optional<asio::posix::stream_descriptor> watch;
  int watchedFd = -1;
  bool watchPending = false;
  bool outOfFilesLogged = false;
};

WebTransport::WebTransport(WebSettings settings, RoomService& service, std::function<double()> clock,
                           std::function<void(const std::string&)> log)
    : ctx_(std::make_unique<web::Context>(std::move(settings), service, std::move(clock), std::move(log))),
      listener_(std::make_unique<Listener>(ctx_->ioc)) {}

WebTransport::~WebTransport() { shutdown(); }

void WebTransport::pauseAccept() {
  // Out of descriptors the listening socket stays readable with the connection still
  // queued: accepting again at once would only spin. A short pause lets connections
  // close; the ones queued meanwhile are taken then.
  auto& c = *ctx_;
  ++c.stats.acceptPauses;
  if (!listener_->outOfFilesLogged) {
    listener_->outOfFilesLogged = true;
    c.log("web port: out of file descriptors; accepting again in a moment (raise the limit or lower maxPeers)");
  }
  listener_->pause.expires_after(std::chrono::milliseconds(100));
  listener_->pause.async_wait([this](error_code ec) {
    if (!ec && !ctx_->stopping) accept();
  });
}

void WebTransport::accept() {
  listener_->acceptor.async_accept([this](error_code ec, tcp::socket socket) {
    auto& c = *ctx_;
    if (ec) {
      if (ec == asio::error::operation_aborted || c.stopping) return;
      if (ec == asio::error::no_descriptors || ec.value() == ENFILE || ec == asio::error::no_buffer_space ||
          ec == asio::error::no_memory) {
        pauseAccept();
        return;
      }
      accept();
      return;
    }
    listener_->outOfFilesLogged = false;
    error_code peerEc;
    auto remote = socket.remote_endpoint(peerEc);
    std::string key = peerEc ? std::string() : c.doorKey(remote.address().to_string());
    int limit = c.service.settings().maxPeersPerAddress;
    if (c.connections.size() >= static_cast<std::size_t>(std::max(1, c.service.settings().maxPeers))) {
      // As many connections as the service takes peers; more would only hold memory.
      ++c.stats.httpRefused;
      error_code ignored;
      socket.close(ignored);
    } else if (auto held = c.perAddress.find(key); limit > 0 && !key.empty() && held != c.perAddress.end() &&
                                                  held->second >= limit) {
      // One address's share, counted from the accept, before any byte is read: a crowd of
      // unfinished requests from one place cannot hold the doors shut for the others.
      ++c.stats.refusedAddress;
      error_code ignored;
      socket.close(ignored);
    } else {
      std::uint64_t k = c.nextKey++;
      ++c.perAddress[key];
      // The context current now, for TLS; a reload later leaves this connection on it.
      auto session = c.settings.tls ? web::startTlsSession(c, k, std::move(socket), c.settings.tls->current())
                                    : web::startPlainSession(c, k, std::move(socket));
      c.connections[k] = web::Context::Open{session, key};
      c.stats.connections = c.connections.size();
    }
    accept();
  });
}

bool WebTransport::start(const std::string& host, std::uint16_t port, std::string* error) {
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
  auto& a = listener_->acceptor;
  a.open(ep.protocol(), ec);
  if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) a.bind(ep, ec);
  if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    if (error) *error = "cannot bind TCP " + host + ":" + std::to_string(port) + " (" + ec.message() + ")";
    error_code ignored;
    a.close(ignored);
    return false;
  }
  accept();
  return true;
}

void WebTransport::wait(int fd, int timeoutMs) {
  auto& m = *ctx_;
  auto& l = *listener_;
  if (m.ioc.stopped()) m.ioc.restart();
  if (fd >= 0) {
    if (!l.watch || l.watchedFd != fd) {
      l.watch.reset();
      l.watch.emplace(m.ioc, ::dup(fd));
      l.watchedFd = fd;
      l.watchPending = false;
    }
    if (!l.watchPending) {
      l.watchPending = true;
      l.watch->async_wait(asio::posix::descriptor_base::wait_read, [&l](error_code) { l.watchPending = false; });
    }
    // Armed first, looked at second: what came in between is seen here, what comes later
    // wakes the wait.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
      m.ioc.poll();
      return;
    }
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
  listener_->acceptor.close(ignored);
  listener_->pause.cancel();
  listener_->watch.reset();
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

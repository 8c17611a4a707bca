#pragma once
// What the web port's sessions share on one worker's thread: the settings, the service,
// the open connections and peers, the per-address counts and the figures. The listener
// (web_server.cpp) hands each accepted socket to a session through the two functions at
// the end; each is defined in a compile unit of its own (web_http_plain.cpp,
// web_http_tls.cpp), which with web_ws_*.cpp are the only ones that instantiate Beast.
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/web_files.h"
#include "server/web_server.h"

namespace boost::asio::ssl {
class context;
}

namespace server::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

inline std::chrono::steady_clock::duration span(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

// Anything the transport may have to end at once (on shutdown).
struct Connection {
  virtual ~Connection() = default;
  virtual void stop() = 0;  // ends at once, its handlers finish it
};

// A WebSocket peer of the service, whatever stream it runs on.
struct Peer : Connection {
  virtual void send(const Bytes& bytes) = 0;
  virtual void drop() = 0;  // after what was queued has gone out
};

struct Context {
  Context(WebSettings s, RoomService& svc, std::function<double()> c, std::function<void(const std::string&)> l)
      : settings(std::move(s)), service(svc), clock(std::move(c)), logFn(std::move(l)), files(settings.dir),
        perAddress(settings.addressCounts ? settings.addressCounts : std::make_shared<AddressCounts>()) {}

  void log(const std::string& line) {
    if (logFn) logFn(line);
  }
  // A connection is over; its address frees a place.
  void forget(std::uint64_t key);
  // The per-address key a connection is counted under from its accept. A trusted proxy's
  // connections count under none: whose they are is known only from their requests.
  std::string doorKey(const std::string& remote) const;
  // Counts connection key under address instead (an address key); false, and nothing
  // changed, when that address already has its share.
  bool rekey(std::uint64_t key, const std::string& address);
  // Bytes waiting to go out over all peers; when a burst of them is gone, the heap that
  // held them is handed back.
  void queued(std::ptrdiff_t delta);

  WebSettings settings;
  RoomService& service;
  std::function<double()> clock;
  std::function<void(const std::string&)> logFn;
  WebFiles files;
  asio::io_context ioc;

  struct Open {
    std::weak_ptr<Connection> conn;
    std::string address;  // its per-address key
    bool atDoor = true;   // accepted at the door, not at this worker's own port
  };
  std::unordered_map<std::uint64_t, Open> connections;
  std::shared_ptr<AddressCounts> perAddress;
  std::unordered_map<PeerId, std::weak_ptr<Peer>> peers;
  std::uint64_t nextKey = 1;
  PeerId nextPeer = 1;
  WebStats stats;
  bool stopping = false;
  std::size_t queuedBytes = 0, queuedPeak = 0;
  std::chrono::steady_clock::time_point lastTrim{};
};

// Starts an HTTP session (and, on upgrade, a WebSocket peer) on an accepted socket, plain
// or over TLS with the given context, which the session keeps alive. Returns it so the
// listener can stop it on shutdown.
std::shared_ptr<Connection> startPlainSession(Context& ctx, std::uint64_t key, tcp::socket&& socket);
std::shared_ptr<Connection> startTlsSession(Context& ctx, std::uint64_t key, tcp::socket&& socket,
                                            std::shared_ptr<asio::ssl::context> tls);

}  // namespace server::web

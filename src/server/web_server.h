#pragma once
// WebTransport: the room service's TCP side for browsers. One port serves the files of
// a folder over HTTP and takes the game's WebSocket connections at "/ws". A WebSocket
// peer feeds the same RoomService as an ENet peer does: one binary message is one
// protocol message (the bytes an ENet packet would carry), everything arrives and leaves
// in order, as the reliable channel. With a certificate (WebSettings::tls) the same
// port speaks HTTPS and wss:// instead.
//
// The doors: at most maxPeers connections, at most maxPeersPerAddress from one address
// (an IPv6 /64 counts as one) counted from the accept on, and each must finish its
// first request within handshakeSeconds of the accept.
//
// It runs on the thread of the loop that owns it (EnetServer): wait() blocks until its
// own traffic or the other transport's socket wants attention, poll() runs what is due.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "server/address_counts.h"
#include "server/room_service.h"
#include "server/web_forwarded.h"

namespace server {

class WebTls;

struct WebSettings {
  std::string dir;                       // files served; empty: only "/ws"
  double handshakeSeconds = 10;          // from the accept to a finished request (TLS handshake included) or upgrade
  // A WebSocket peer that sends nothing this long (no message, no frame: not even the
  // pong to the ping sent at half this) has lost its link and is dropped; the service
  // keeps its place as for any lost link. Phones send something at least every second.
  double idleSeconds = 5;
  std::size_t maxRequestBytes = 8 * 1024;  // header and body of one HTTP request
  std::size_t maxQueuedBytes = 256 * 1024;  // unsent bytes to one peer before it is dropped as too slow
  // When set, the port speaks only TLS (https:// and wss://) with its current context.
  std::shared_ptr<WebTls> tls;
  // The per-address counts of TCP connections, shared by the workers of a process;
  // nullptr: this transport counts its own.
  std::shared_ptr<AddressCounts> addressCounts;
  // Reverse proxies whose X-Forwarded-For is believed: a connection from one counts, for
  // the per-address limits here and in the service, under the client the header names.
  TrustedProxies trustedProxies;
};

struct WebStats {
  std::uint64_t httpRequests = 0, httpServed = 0, httpNotModified = 0, httpNotFound = 0, httpRefused = 0;
  std::uint64_t wsAccepted = 0, wsDropped = 0;
  std::uint64_t handshakeTimeouts = 0, badRequests = 0, oversized = 0, textFrames = 0, protocolErrors = 0,
                tooSlow = 0, idleTimeouts = 0, overRate = 0;
  std::uint64_t refusedAddress = 0;  // connections closed at the accept: their address had its share
  std::uint64_t acceptPauses = 0;    // accepts put off while the process was out of descriptors
  // Requests from a trusted proxy without X-Forwarded-For, or with one that is no list of
  // addresses: counted under the proxy's own address.
  std::uint64_t forwardedMissing = 0, forwardedMalformed = 0;
  std::size_t connections = 0;  // TCP connections open now, HTTP and WebSocket
};

// Peers of this transport carry this bit in their id; the ENet ones never do.
inline constexpr PeerId kWebPeerBit = 0x80000000u;

namespace web {
struct Context;
}

class WebTransport {
 public:
  WebTransport(WebSettings settings, RoomService& service, std::function<double()> clock,
               std::function<void(const std::string&)> log = {});
  ~WebTransport();
  WebTransport(const WebTransport&) = delete;
  WebTransport& operator=(const WebTransport&) = delete;

  // Binds TCP host:port (the port the ENet host got). False, with the reason, when it cannot.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  // Also takes connections at the door, host:port bound with SO_REUSEPORT by every worker
  // of the process (EnetServer::openDoor); their WebSocket peers arrive at the door.
  bool openDoor(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  void closeDoor();
  // Waits up to timeoutMs for this transport's traffic or for one of fds (the other
  // transport's sockets) to become readable, and runs what came.
  void wait(std::span<const int> fds, int timeoutMs);
  // Runs what is due without waiting.
  void poll();
  // Closes every connection politely, with a short grace for the goodbyes.
  void shutdown();

  // The service's sends and drops for peers with kWebPeerBit.
  void send(PeerId peer, const Bytes& bytes);
  void drop(PeerId peer, const std::string& reason);

  WebStats stats() const;

 private:
  struct Acceptor;
  bool listen(Acceptor& a, const std::string& host, std::uint16_t port, bool shared, std::string* error);
  void accept(Acceptor& a);
  void pauseAccept(Acceptor& a);

  std::unique_ptr<web::Context> ctx_;
  struct Listener;
  std::unique_ptr<Listener> listener_;
};

}  // namespace server

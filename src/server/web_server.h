#pragma once
// WebTransport: the room service's TCP side for browsers. One port serves the files of
// a folder over HTTP and takes the game's WebSocket connections at "/ws". A WebSocket
// peer feeds the same RoomService as an ENet peer does: one binary message is one
// protocol message (the bytes an ENet packet would carry), everything arrives and leaves
// in order, as the reliable channel.
//
// It runs on the thread of the loop that owns it (EnetServer): wait() blocks until its
// own traffic or the other transport's socket wants attention, poll() runs what is due.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/room_service.h"

namespace server {

struct WebSettings {
  std::string dir;                       // files served; empty: only "/ws"
  double handshakeSeconds = 10;          // to finish an HTTP request or the WebSocket upgrade
  double idleSeconds = 20;               // a WebSocket peer silent this long (pings unanswered) is dropped
  std::size_t maxRequestBytes = 8 * 1024;  // header and body of one HTTP request
  std::size_t maxQueuedBytes = 4 << 20;  // unsent bytes to one peer before it is dropped as too slow
  // When set, GET /metrics answers with what it returns (Prometheus text), called on
  // the loop's thread.
  std::function<std::string()> metrics;
};

struct WebStats {
  std::uint64_t httpRequests = 0, httpServed = 0, httpNotFound = 0, httpRefused = 0;
  std::uint64_t wsAccepted = 0, wsDropped = 0;
  std::uint64_t handshakeTimeouts = 0, badRequests = 0, oversized = 0, textFrames = 0, protocolErrors = 0,
                tooSlow = 0, idleTimeouts = 0;
  std::size_t connections = 0;  // TCP connections open now, HTTP and WebSocket
};

// Peers of this transport carry this bit in their id; the ENet ones never do.
inline constexpr PeerId kWebPeerBit = 0x80000000u;

class WebTransport {
 public:
  WebTransport(WebSettings settings, RoomService& service, std::function<double()> clock,
               std::function<void(const std::string&)> log = {});
  ~WebTransport();
  WebTransport(const WebTransport&) = delete;
  WebTransport& operator=(const WebTransport&) = delete;

  // Binds TCP host:port (the port the ENet host got). False, with the reason, when it cannot.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  // Waits up to timeoutMs for this transport's traffic or for fd (the other transport's
  // socket) to become readable, and runs what came.
  void wait(int fd, int timeoutMs);
  // Runs what is due without waiting.
  void poll();
  // Closes every connection politely, with a short grace for the goodbyes.
  void shutdown();

  // The service's sends and drops for peers with kWebPeerBit.
  void send(PeerId peer, const Bytes& bytes);
  void drop(PeerId peer, const std::string& reason);

  WebStats stats() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// What the file side decides for a request target, apart from sockets (for tests): the
// file under root to serve, or empty when the target is not a file under root (missing,
// a directory without index.html, or a path that leaves root: "..", encoded dots,
// symlinks that point out).
std::string resolveWebPath(const std::string& root, const std::string& target);
// The Content-Type for a file name.
const char* webContentType(const std::string& path);

}  // namespace server

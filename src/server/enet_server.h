#pragma once
// EnetServer: the room service over an ENet host, one event loop on one thread.
// EmbeddedService runs one on a thread of its own inside a program (a game that finds
// no service on its loopback port, the headless runner's "server start").
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netproto/settings.h"
#include "server/room_service.h"
#include "server/web_server.h"

namespace server {

class EnetServer {
 public:
  // How often a turn of the loop also runs RoomService::tick (hello deadlines, kept
  // places, the lobby's pending deltas).
  static constexpr double kTickSeconds = 0.05;

  explicit EnetServer(ServiceSettings settings, std::function<void(const std::string&)> log = {});
  ~EnetServer();
  EnetServer(const EnetServer&) = delete;
  EnetServer& operator=(const EnetServer&) = delete;

  // Before start: also serve browsers on TCP at the same port number (files and "/ws"),
  // feeding the same service on the same thread.
  void serveWeb(WebSettings settings);
  // Binds host:port (port 0: a free one, for TCP too when serving the web). False, with
  // the reason, when it cannot.
  bool start(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  std::uint16_t port() const { return port_; }
  // After start, for a server that is one of several in a process: also takes phones at
  // the door, a port they all bind with SO_REUSEPORT (UDP, and TCP when serving the
  // web), so that the kernel spreads new peers and connections over them by their
  // address and port. The server's own port stays its alone: Redirects lead there.
  // port 0: a free one (the others then open the one it got). False, with the reason,
  // when it cannot be bound; nothing is left open then.
  bool openDoor(const std::string& host, std::uint16_t port, std::string* error = nullptr);
  void closeDoor();
  std::uint16_t doorPort() const { return doorPort_; }
  // One turn of the loop: waits up to timeoutMs for traffic, handles all that came.
  void serviceOnce(int timeoutMs);
  // Turns until stop is set; then disconnects every peer politely.
  void run(const std::atomic<bool>& stop);
  void shutdown();

  RoomService& service();
  double cpuSeconds() const;  // CPU time of the thread that ran the loop
  // The web side's counters; all zero when it does not serve the web.
  WebStats webStats() const;
  bool servesWeb() const;

  struct Impl;

 private:
  bool startEnet(const std::string& host, std::uint16_t port, std::string* error);
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
  std::uint16_t doorPort_ = 0;
};

// The largest message length announced by the data commands of one ENet datagram (a
// fragment's total, or a whole message's length); 0 when it holds none or is not one
// ENet would read. peerId and session receive the header's, when asked for.
std::size_t largestAnnouncedMessage(const std::uint8_t* data, std::size_t length, std::uint16_t* peerId = nullptr,
                                    std::uint8_t* session = nullptr);

class EmbeddedService {
 public:
  // Starts a service on host:port (port 0: a free one) on its own thread; nullptr, with
  // the reason, when the port cannot be bound.
  static std::unique_ptr<EmbeddedService> start(const ServiceSettings& settings, const std::string& host,
                                                std::uint16_t port, std::string* error = nullptr);
  ~EmbeddedService();
  std::uint16_t port() const { return port_; }
  // The service's log lines since the last call (thread-safe).
  std::vector<std::string> takeLog();
  ServiceStats stats();

 private:
  EmbeddedService() = default;
  std::unique_ptr<EnetServer> server_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> lines_;
  ServiceStats stats_;
  std::uint16_t port_ = 0;
};

// With loopback settings and nothing bound to their port, starts the service there so
// that a second copy of the game on this machine can join. nullptr when the settings are
// not loopback or the port is taken (a service is listening already); why says which.
std::unique_ptr<EmbeddedService> ensureServiceFor(const netproto::ConnectionSettings& settings,
                                                  std::string* why = nullptr);

// The headless runner's "server start": a service on a free loopback port for the
// identity and version of the shipped settings. forPhones is those settings with that
// port; hand it to each phone with net::Network::useSettings before it connects.
std::unique_ptr<EmbeddedService> startOnFreePort(const netproto::ConnectionSettings& shipped,
                                                 netproto::ConnectionSettings& forPhones, std::string* error = nullptr);

// The service settings that match a connection settings file (identity and version).
ServiceSettings serviceSettingsFor(const netproto::ConnectionSettings& settings);

}  // namespace server

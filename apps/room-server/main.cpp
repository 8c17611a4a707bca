// room-server: the room service on its own, for real hosting and end-to-end tests.
//
//   room-server [--host 127.0.0.1] [--port 5057] [--settings limits.json] [--app-id battle2d] ...
//               [--web DIR]
//
// With --web it also listens on TCP at the same port number: the files of DIR over HTTP,
// and the game's WebSocket connections at /ws, into the same rooms as the ENet phones.
// Prints "listening on HOST:PORT" first (with --port 0 the port it got), then one line
// per room and player event, and a "stats:" line every --stats-seconds; with --web the
// same figures are Prometheus text at GET /metrics. Stops cleanly on SIGINT or SIGTERM.
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "server/enet_server.h"
#include "server/metrics.h"

namespace {
std::atomic<bool> stopRequested{false};
void onSignal(int) { stopRequested.store(true); }
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"The room service: lobby, rooms, players, relayed calls, spawns and state streams"};
  std::string host = "127.0.0.1";
  int port = 5057;
  std::string settingsFile;
  server::ServiceSettings s;
  app.add_option("--host", host, "address to bind (loopback by default)");
  auto* portOpt = app.add_option("--port", port, "UDP port; 0 takes a free one")->check(CLI::Range(0, 65535));
  app.add_option("--settings", settingsFile, "JSON file of limits and identity (keys as the options below)");
  auto* appId = app.add_option("--app-id", s.appId, "application identity the clients must present");
  auto* version = app.add_option("--protocol-version", s.protocolVersion, "protocol version served");
  auto* maxPlayers = app.add_option("--max-players", s.maxPlayersPerRoom, "cap of a room's player limit");
  auto* maxRooms = app.add_option("--max-rooms", s.maxRooms, "rooms at once");
  auto* maxPeers = app.add_option("--max-peers", s.maxPeers, "connections at once");
  auto* perAddress = app.add_option("--max-peers-per-address", s.maxPeersPerAddress,
                                    "connections at once from one IP address (0: no limit)")
                         ->check(CLI::Range(0, 4095))
                         ->capture_default_str();
  auto* hello = app.add_option("--hello-seconds", s.helloSeconds, "a connection that has not greeted by then is closed")
                    ->check(CLI::Range(0.1, 3600.0))
                    ->capture_default_str();
  auto* maxName = app.add_option("--max-room-name", s.maxRoomName, "bytes of a room name");
  auto* maxNick = app.add_option("--max-nickname", s.maxNickname, "bytes of a nickname");
  auto* maxMsg = app.add_option("--max-message-bytes", s.maxMessageBytes, "bytes of one message");
  auto* maxProps = app.add_option("--max-properties-bytes", s.maxPropertiesBytes, "bytes of a room's properties");
  auto* rate = app.add_option("--max-rate", s.maxMessagesPerSecond, "messages per second of one peer");
  auto* maxBad = app.add_option("--max-bad", s.maxBadMessages, "bad messages before a peer is dropped");
  auto* inactive = app.add_option("--inactive-seconds", s.inactiveSeconds, "how long a left player keeps its place");
  std::string webDir;
  bool web = false;
  server::WebSettings ws;
  auto* webOpt = app.add_option("--web", webDir, "serve this folder over HTTP and WebSocket phones at /ws (TCP, same port)")
                     ->check(CLI::ExistingDirectory);
  app.add_option("--web-handshake-seconds", ws.handshakeSeconds, "time a TCP peer has to finish a request or the upgrade")
      ->check(CLI::PositiveNumber);
  app.add_option("--web-idle-seconds", ws.idleSeconds, "a silent WebSocket peer is dropped after this")
      ->check(CLI::PositiveNumber);
  double statsSeconds = 10;
  app.add_option("--stats-seconds", statsSeconds, "a summary line of the service's figures this often (0: none)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  web = webOpt->count() > 0;

  if (!settingsFile.empty()) {
    // The file first, then what the command line says on top of it.
    server::ServiceSettings fromFile;
    std::string error;
    if (!server::loadServiceSettings(settingsFile, fromFile, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
    // The shipped connection settings serve as such a file too: their port is the default.
    if (!portOpt->count())
      if (auto cs = netproto::loadConnectionSettings(settingsFile)) port = cs->port;
    server::ServiceSettings cli = s;
    s = fromFile;
    if (appId->count()) s.appId = cli.appId;
    if (version->count()) s.protocolVersion = cli.protocolVersion;
    if (maxPlayers->count()) s.maxPlayersPerRoom = cli.maxPlayersPerRoom;
    if (maxRooms->count()) s.maxRooms = cli.maxRooms;
    if (maxPeers->count()) s.maxPeers = cli.maxPeers;
    if (perAddress->count()) s.maxPeersPerAddress = cli.maxPeersPerAddress;
    if (hello->count()) s.helloSeconds = cli.helloSeconds;
    if (maxName->count()) s.maxRoomName = cli.maxRoomName;
    if (maxNick->count()) s.maxNickname = cli.maxNickname;
    if (maxMsg->count()) s.maxMessageBytes = cli.maxMessageBytes;
    if (maxProps->count()) s.maxPropertiesBytes = cli.maxPropertiesBytes;
    if (rate->count()) s.maxMessagesPerSecond = cli.maxMessagesPerSecond;
    if (maxBad->count()) s.maxBadMessages = cli.maxBadMessages;
    if (inactive->count()) s.inactiveSeconds = cli.inactiveSeconds;
  }

  // Lines go out once a turn rather than one write each: a crowd connecting at once
  // would otherwise cost a system call per event.
  server::EnetServer srv(s, [](const std::string& line) { std::cout << line << '\n'; });
  auto clock0 = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clock0).count(); };
  if (web) {
    ws.dir = webDir;
    ws.metrics = [&] { return server::prometheusText(server::takeSnapshot(srv, seconds())); };
    srv.serveWeb(ws);
  }
  std::string error;
  if (!srv.start(host, static_cast<std::uint16_t>(port), &error)) {
    std::cerr << "room-server: " << error << "\n";
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  std::cout << "listening on " << host << ":" << srv.port() << " for '" << s.appId << "', protocol version "
            << s.protocolVersion << std::endl;
  if (web)
    std::cout << "serving " << webDir << " at http://" << host << ":" << srv.port() << "/ and WebSocket phones at ws://"
              << host << ":" << srv.port() << "/ws" << std::endl;
  server::MetricsSnapshot last = server::takeSnapshot(srv, seconds());
  while (!stopRequested.load()) {
    srv.serviceOnce(5);
    if (statsSeconds > 0 && seconds() >= last.seconds + statsSeconds) {
      auto now = server::takeSnapshot(srv, seconds());
      std::cout << server::summaryLine(last, now) << '\n';
      last = now;
    }
    std::cout.flush();
  }
  srv.shutdown();
  auto st = srv.service().stats();
  std::cout << "stopped: " << st.messagesIn << " messages in, " << st.messagesOut << " out, " << st.malformed
            << " malformed, " << st.oversized << " oversized, " << st.rateLimited << " over the rate, " << st.dropped
            << " peers dropped" << std::endl;
  if (web) {
    auto w = srv.webStats();
    std::cout << "web: " << w.httpRequests << " requests, " << w.httpServed << " files served, " << w.httpNotFound
              << " not found, " << w.httpRefused << " refused, " << w.wsAccepted << " WebSocket peers, " << w.wsDropped
              << " dropped (" << w.handshakeTimeouts << " handshake timeouts, " << w.badRequests << " bad requests, "
              << w.oversized << " oversized, " << w.textFrames << " text frames, " << w.protocolErrors
              << " protocol errors, " << w.tooSlow << " too slow, " << w.idleTimeouts << " silent)" << std::endl;
  }
  return 0;
}

// room-server: the room service on its own, for real hosting and end-to-end tests.
//
//   room-server [--host 127.0.0.1] [--port 5057] [--settings limits.json] [--app-id battle2d] ...
//               [--web DIR [--tls-cert CERT.pem --tls-key KEY.pem] [--trusted-proxy ADDR[/PREFIX]]...]
//               [--redirect-http PORT] [--metrics-address HOST:PORT] [--workers N]
//               [--redis HOST:PORT --node-name NAME [--advertise HOST]]
//
// With --web it also listens on TCP at the same port number: the files of DIR over HTTP,
// and the game's WebSocket connections at /ws, into the same rooms as the ENet phones.
// With --tls-cert and --tls-key that port speaks HTTPS and wss:// instead; SIGHUP reads
// both files again (a renewed certificate) for new connections, dropping none.
// --redirect-http 80 sends plain http:// requests on to the https:// port.
// Behind a reverse proxy, --trusted-proxy ADDR[/PREFIX] (repeatable) names the proxies
// whose X-Forwarded-For is believed: their connections count under the client they name
// for the per-address limits. From anyone else the header is ignored.
// With --workers N (default: one per core) it runs N workers, each on its own thread.
// All of them take phones at --port (SO_REUSEPORT: the kernel spreads new peers and
// connections over them); each also has a port of its own (--port + 1 + its index, or
// free ones with --port 0), where a phone is sent when its room is on that worker.
// Prints "listening on HOST:PORT" first (the door; with --port 0 the port it got), then
// with several workers a line per worker, then one line per room and player event; stops cleanly on SIGINT or
// SIGTERM.
//
// With --redis it is one node of several that share one lobby and room directory there:
// rooms of every node are listed in its lobby, and a phone that asks for a room of another
// node is sent there (to the node's --advertise address). A Redis that asks for a
// password gets it from ROOM_SERVER_REDIS_PASSWORD or ROOM_SERVER_REDIS_PASSWORD_FILE (and
// ROOM_SERVER_REDIS_USER for an ACL user): never from the command line, which anyone sees.
//
// A "stats:" line every --stats-seconds sums up the whole process's figures; with
// --metrics-address HOST:PORT the same figures are Prometheus text at GET /metrics
// there (and only there: never on the public ports).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "server/metrics.h"
#include "server/redis_directory.h"
#include "server/web_fd_limit.h"
#include "server/web_side_port.h"
#include "server/web_tls.h"
#include "server/workers.h"

namespace {
std::atomic<bool> stopRequested{false};
std::atomic<bool> reloadRequested{false};
void onSignal(int) { stopRequested.store(true); }
void onReload(int) { reloadRequested.store(true); }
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
  auto* helloLossy = app.add_option("--hello-lossy-seconds", s.helloLossySeconds,
                                    "the same for a link that is losing packets (its hello may be on its way)")
                         ->check(CLI::Range(0.1, 3600.0))
                         ->capture_default_str();
  auto* idle = app.add_option("--idle-seconds", s.idleSeconds,
                              "a greeted connection outside any room that sends nothing this long is closed")
                   ->check(CLI::Range(1.0, 86400.0))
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
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  std::vector<std::string> trustedProxies;
  app.add_option("--trusted-proxy", trustedProxies,
                 "ADDR[/PREFIX] of a reverse proxy whose X-Forwarded-For names the client (repeatable; "
                 "replaces the settings file's \"trustedProxies\")")
      ->needs(webOpt);
  std::string tlsCert, tlsKey;
  auto* certOpt = app.add_option("--tls-cert", tlsCert, "PEM certificate chain: the web port speaks HTTPS and wss://")
                      ->check(CLI::ExistingFile);
  auto* keyOpt = app.add_option("--tls-key", tlsKey, "PEM private key of --tls-cert")->check(CLI::ExistingFile);
  certOpt->needs(keyOpt)->needs(webOpt);
  keyOpt->needs(certOpt);
  unsigned cores = std::thread::hardware_concurrency();
  int workers = cores == 0 ? 1 : static_cast<int>(cores);
  app.add_option("--workers", workers, "worker threads, each with its own port (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  std::string redisAddress, nodeName, advertise;
  app.add_option("--redis", redisAddress, "HOST:PORT of the Redis that the nodes of a deployment share");
  app.add_option("--node-name", nodeName, "this node's name there, unique among live nodes (letters, digits, . _ -)");
  app.add_option("--advertise", advertise, "the address that clients reach this node at (default: --host)");
  int redirectPort = -1;
  app.add_option("--redirect-http", redirectPort,
                 "also listen for plain http on this TCP port (80) and send every request on to https://")
      ->check(CLI::Range(0, 65535))
      ->needs(certOpt);
  std::string metricsAddress;
  app.add_option("--metrics-address", metricsAddress,
                 "HOST:PORT ([V6]:PORT) to serve GET /metrics on, apart from the public ports (default: not served)");
  double statsSeconds = 10;
  app.add_option("--stats-seconds", statsSeconds, "a summary line of the service's figures this often (0: none)")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  web = webOpt->count() > 0;

  std::mutex out;  // one line at a time, from whichever thread
  std::unique_ptr<server::RedisDirectory> directory;  // outlives the service, which withdraws from it
  if (!redisAddress.empty()) {
    server::RedisSettings rs;
    auto colon = redisAddress.rfind(':');
    int redisPort = 0;
    try {
      if (colon == std::string::npos || colon == 0) throw std::invalid_argument("no port");
      std::size_t used = 0;
      redisPort = std::stoi(redisAddress.substr(colon + 1), &used);
      if (used != redisAddress.size() - colon - 1 || redisPort < 1 || redisPort > 65535) throw std::invalid_argument("port");
    } catch (const std::exception&) {
      std::cerr << "room-server: --redis wants HOST:PORT, not '" << redisAddress << "'\n";
      return 2;
    }
    rs.host = redisAddress.substr(0, colon);
    rs.port = redisPort;
    if (nodeName.empty()) {
      std::cerr << "room-server: --redis needs --node-name, this node's name among the others\n";
      return 2;
    }
    if (advertise.empty()) {
      if (host == "0.0.0.0" || host == "::" || host.empty()) {
        std::cerr << "room-server: listening on " << host
                  << " says nothing of where clients reach this node; give --advertise HOST\n";
        return 2;
      }
      advertise = host;
    }
    rs.node = nodeName;
    rs.advertise = advertise;
    std::string authError;
    if (!server::redisAuthFromEnvironment(rs.auth, &authError)) {
      std::cerr << "room-server: " << authError << "\n";
      return 2;
    }
    rs.log = [&out](const std::string& line) {
      std::lock_guard lock(out);
      std::cout << line << std::endl;
    };
    directory = std::make_unique<server::RedisDirectory>(rs);
  } else if (!nodeName.empty() || !advertise.empty()) {
    std::cerr << "room-server: --node-name and --advertise belong with --redis\n";
    return 2;
  }

  std::string error;
  if (!settingsFile.empty()) {
    // The file first, then what the command line says on top of it.
    server::ServiceSettings fromFile;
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
    if (helloLossy->count()) s.helloLossySeconds = cli.helloLossySeconds;
    if (idle->count()) s.idleSeconds = cli.idleSeconds;
    if (maxName->count()) s.maxRoomName = cli.maxRoomName;
    if (maxNick->count()) s.maxNickname = cli.maxNickname;
    if (maxMsg->count()) s.maxMessageBytes = cli.maxMessageBytes;
    if (maxProps->count()) s.maxPropertiesBytes = cli.maxPropertiesBytes;
    if (rate->count()) s.maxMessagesPerSecond = cli.maxMessagesPerSecond;
    if (maxBad->count()) s.maxBadMessages = cli.maxBadMessages;
    if (inactive->count()) s.inactiveSeconds = cli.inactiveSeconds;
    if (!server::loadTrustedProxies(settingsFile, ws.trustedProxies, &error)) {
      std::cerr << error << "\n";
      return 2;
    }
  }
  if (!trustedProxies.empty()) {
    server::TrustedProxies proxies;
    for (auto& p : trustedProxies)
      if (!proxies.add(p, &error)) {
        std::cerr << "room-server: --trusted-proxy " << error << "\n";
        return 2;
      }
    ws.trustedProxies = proxies;
  }

  // The node's name is checked before any port is bound.
  if (directory && !directory->start(&error)) {
    std::cerr << "room-server: " << error << "\n";
    return 1;
  }
  // Every TCP connection is a descriptor: the limit decides how many web peers can be taken.
  if (web)
    s.maxPeers = server::fitPeersToOpenFiles(
        s.maxPeers, server::OpenFileUse{workers, directory != nullptr, !metricsAddress.empty(), redirectPort >= 0},
        [](const std::string& line) { std::cout << "room-server: " << line << std::endl; });
  server::WorkerOptions wo;
  wo.count = workers;
  if (directory) {
    wo.directory = directory.get();
    wo.node = nodeName;
    wo.advertise = advertise;
  }
  // Lines of several workers say whose they are; a single worker's read as they always did.
  // They are flushed a few times a second, not one write each: a crowd connecting at
  // once would otherwise cost a system call per event.
  server::Workers srv(s, wo, [&out, workers](int k, const std::string& line) {
    std::lock_guard lock(out);
    if (workers > 1) std::cout << "worker " << k << ": ";
    std::cout << line << '\n';
  });
  auto clock0 = std::chrono::steady_clock::now();
  auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - clock0).count(); };
  std::shared_ptr<server::WebTls> tls;
  if (!tlsCert.empty()) {
    tls = std::make_shared<server::WebTls>(tlsCert, tlsKey);
    if (!tls->load(&error)) {
      std::cerr << "room-server: " << error << "\n";
      return 2;
    }
    ws.tls = tls;
  }
  if (web) {
    ws.dir = webDir;
    srv.serveWeb(ws);
  }
  if (!srv.start(host, static_cast<std::uint16_t>(port), &error)) {
    std::cerr << "room-server: " << error << "\n";
    return 1;
  }
  // The figures on a door of their own: the public port tells no phone how busy the
  // service is. The pool's sums are guarded, so any thread may ask.
  server::SidePort metrics([&](const server::SideRequest& req) {
    return server::metricsReply(req, [&] { return server::prometheusText(server::takeSnapshot(srv, seconds())); });
  });
  if (!metricsAddress.empty()) {
    std::string metricsHost;
    std::uint16_t metricsPort = 0;
    if (!server::parseHostPort(metricsAddress, metricsHost, metricsPort)) {
      std::cerr << "room-server: --metrics-address wants HOST:PORT or [V6]:PORT, not '" << metricsAddress << "'\n";
      return 2;
    }
    if (!metrics.start(metricsHost, metricsPort, &error)) {
      std::cerr << "room-server: " << error << "\n";
      return 1;
    }
  }
  // Whoever types the bare name gets http://: sent on to the https port. Public, so
  // bounded as the web port is: a crowd from one address holds no more than its share.
  std::uint16_t httpsPort = srv.port(0);
  server::SidePortLimits redirectLimits;
  redirectLimits.maxConnections = server::plainHttpConnections(s.maxPeers);
  redirectLimits.maxPerAddress = s.maxPeersPerAddress;
  redirectLimits.deadlineSeconds = ws.handshakeSeconds;
  server::SidePort redirect([httpsPort](const server::SideRequest& req) { return server::httpsRedirect(req, httpsPort); },
                            redirectLimits);
  if (redirectPort >= 0 && !redirect.start(host, static_cast<std::uint16_t>(redirectPort), &error)) {
    std::cerr << "room-server: --redirect-http: " << error << "\n";
    return 1;
  }
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  if (tls) std::signal(SIGHUP, onReload);
  {
    std::lock_guard lock(out);
    std::uint16_t door = srv.doorPort();
    std::cout << "listening on " << host << ":" << door << " for '" << s.appId << "', protocol version "
              << s.protocolVersion << std::endl;
    if (web)
      std::cout << "serving " << webDir << " at " << (tls ? "https" : "http") << "://" << host << ":" << door
                << "/ and WebSocket phones at " << (tls ? "wss" : "ws") << "://" << host << ":" << door << "/ws"
                << std::endl;
    if (redirectPort >= 0)
      std::cout << "sending http://" << host << ":" << redirect.port() << "/ on to https://" << host << ":" << httpsPort
                << "/" << std::endl;
    if (!metricsAddress.empty()) {
      std::string h = metricsAddress.substr(0, metricsAddress.rfind(':'));
      std::cout << "metrics at http://" << h << ":" << metrics.port() << "/metrics" << std::endl;
    }
    if (directory)
      std::cout << "node '" << nodeName << "' in the directory at Redis " << redisAddress << ", reached at "
                << advertise << ":" << door << std::endl;
    if (srv.size() > 1)
      for (int k = 0; k < srv.size(); ++k)
        std::cout << "worker " << k << " at the door and on its own port " << host << ":" << srv.port(k)
                  << (web ? " (and TCP)" : "") << std::endl;
  }
  std::thread workersThread([&] { srv.run(stopRequested); });
  server::MetricsSnapshot last = server::takeSnapshot(srv, seconds());
  while (!stopRequested.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(out);
    if (tls && reloadRequested.exchange(false)) {
      std::string why;
      if (tls->load(&why)) std::cout << "TLS: certificate reloaded from " << tlsCert << '\n';
      else std::cout << "TLS: reload failed, the certificate in use stays: " << why << '\n';
    }
    if (statsSeconds > 0 && seconds() >= last.seconds + statsSeconds) {
      auto now = server::takeSnapshot(srv, seconds());
      std::cout << server::summaryLine(last, now) << '\n';
      last = now;
    }
    std::cout.flush();
  }
  workersThread.join();
  metrics.stop();
  redirect.stop();
  std::lock_guard lock(out);
  auto st = srv.stats();
  std::cout << "stopped: " << st.messagesIn << " messages in, " << st.messagesOut << " out, " << st.malformed
            << " malformed, " << st.oversized << " oversized, " << st.rateLimited << " over the rate, " << st.dropped
            << " peers dropped" << std::endl;
  if (web) std::cout << server::webTotalsLine(srv.webStats()) << std::endl;
  if (directory) {
    auto d = directory->stats();
    std::cout << "directory: " << d.claimed << " names claimed, " << d.taken << " taken, " << d.unavailable
              << " refused while Redis was away, " << d.sent << " changes sent, " << d.received << " received, "
              << d.malformed << " malformed, " << d.conflicts << " name conflicts, " << d.overflowed
              << " dropped from full queues, " << d.nodesSwept << " silent nodes swept, " << d.reconnects
              << " reconnects" << std::endl;
  }
  return 0;
}

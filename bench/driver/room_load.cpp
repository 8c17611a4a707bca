// room-load: the battle workload against a separately started room service, over UDP.
//
//   room-load --host H --port P --players N --seconds S [--server-pid PID] [--procs K]
//             [--state-rate 30] [--call-rate 2] [--ramp PER_SECOND] [--raw]
//             [--junk-joiners J [--junk-rate PER_SECOND]]
//
// N players in rooms of two: one creates the room, the other joins it by name. Each
// player streams a state to its partner on the sequenced channel (like a fighter's
// position) and makes calls to the others on the reliable one; every message carries its
// send time, read back on receipt. The players are spread over K client processes, one
// ENet host each, so that the driver is not what limits the server.
//
// Once every player is in its room (or the ramp's time is up) it measures for S seconds,
// printing a line per second, and ends with
//   players N held M lost L msgs/s X p50 A ms p99 B ms max C ms
// A player is held when it is in its room with its partner at the end; every other
// counts as lost, and then the exit status is 1. With --server-pid it also reads the
// server's CPU and RSS from /proc, and the CPU per delivered message.
//
// --junk-joiners adds J more connections, from a process of their own, that greet and
// then ask to join rooms nobody holds, each at the junk rate (under the service's
// message rate): what a real match's latency costs under that is the figure.
//
// --raw speaks to raw-relay instead: the same messages, sizes, rates and channels, but
// the pair meets by a key instead of the service's hello and room requests.
#include <enet/enet.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "netproto/link.h"
#include "netproto/messages.h"

namespace np = netproto;

namespace {

std::uint64_t monoUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000u;
}

// Latency histogram: 10 µs steps to 10 ms, 100 µs to 100 ms, 1 ms to 10 s.
constexpr int kBuckets = 1000 + 900 + 9900 + 1;
int bucketOf(std::uint64_t us) {
  if (us < 10000) return static_cast<int>(us / 10);
  if (us < 100000) return 1000 + static_cast<int>((us - 10000) / 100);
  if (us < 10000000) return 1900 + static_cast<int>((us - 100000) / 1000);
  return kBuckets - 1;
}
double bucketMs(int b) {  // the bucket's upper edge
  if (b < 1000) return (b + 1) * 0.01;
  if (b < 1900) return 10 + (b - 1000 + 1) * 0.1;
  if (b < kBuckets - 1) return 100 + (b - 1900 + 1);
  return 10000;
}

// What one client process reports, in memory shared with the parent.
struct Slot {
  std::atomic<std::uint64_t> sent{0}, received{0};
  std::atomic<std::int64_t> connected{0}, held{0};
  std::atomic<std::uint64_t> maxUs{0};
  std::atomic<std::uint32_t> hist[kBuckets];
};
struct Shared {
  std::atomic<int> stop{0};
  Slot slots[64];
};

struct Options {
  std::string host = "127.0.0.1";
  int port = 5057;
  int players = 100;
  double seconds = 10;
  int serverPid = 0;
  int procs = 8;
  double stateRate = 30, callRate = 2, ramp = 1000;
  bool raw = false;
  int junk = 0;
  double junkRate = 50;
};

// Connections that greet and then ask for rooms that do not exist, until told to stop.
int runJunk(const Options& o, const ENetAddress& address, std::atomic<int>& stop) {
  ENetHost* host = enet_host_create(nullptr, static_cast<std::size_t>(o.junk) + 1, np::kChannelCount, 0, 0);
  if (!host) return 1;
  std::vector<ENetPeer*> peers;
  std::vector<bool> greeted(static_cast<std::size_t>(o.junk));
  for (int i = 0; i < o.junk; ++i) {
    ENetPeer* p = enet_host_connect(host, &address, np::kChannelCount, 0);
    if (p) p->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1));
    peers.push_back(p);
  }
  auto send = [](ENetPeer* p, const np::ClientMessage& m) {
    np::Bytes b = np::encode(m);
    ENetPacket* packet = enet_packet_create(b.data(), b.size(), ENET_PACKET_FLAG_RELIABLE);
    if (enet_peer_send(p, 0, packet) != 0) enet_packet_destroy(packet);
  };
  std::uint64_t next = monoUs(), n = 0;
  const auto period = static_cast<std::uint64_t>(1e6 / o.junkRate);
  std::string tag = std::to_string(getpid());
  ENetEvent ev;
  while (!stop.load(std::memory_order_relaxed)) {
    while (enet_host_service(host, &ev, 1) > 0) {
      auto i = reinterpret_cast<std::uintptr_t>(ev.peer->data);
      if (ev.type == ENET_EVENT_TYPE_CONNECT && i > 0)
        send(ev.peer, np::Hello{np::kProtocolVersion, "battle2d", "junk" + std::to_string(i)});
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        if (i > 0 && !greeted[i - 1])
          if (auto m = np::decodeService(std::span<const std::uint8_t>(ev.packet->data, ev.packet->dataLength));
              m && std::holds_alternative<np::Welcome>(*m))
            greeted[i - 1] = true;
        enet_packet_destroy(ev.packet);
      }
      if (ev.type == ENET_EVENT_TYPE_DISCONNECT && i > 0) greeted[i - 1] = false;
    }
    std::uint64_t now = monoUs();
    if (now >= next) {
      next += period;
      for (int i = 0; i < o.junk; ++i)
        if (greeted[static_cast<std::size_t>(i)]) send(peers[static_cast<std::size_t>(i)], np::JoinRoom{"junk-" + tag + "-" + std::to_string(n++)});
    }
  }
  enet_host_destroy(host);
  return 0;
}

// One player: its connection, where it is in getting into its room, and its schedule.
struct Player {
  int index = 0;
  bool creator = false;
  std::string room;
  ENetPeer* peer = nullptr;
  ENetAddress address{};
  enum Phase { Waiting, Connecting, Greeting, Requesting, InRoom, Gone } phase = Waiting;
  int actor = 0, inRoom = 0;
  int connectTries = 0, redirects = 0;
  bool held = false, connected = false;
  std::uint64_t connectAt = 0, retryAt = 0, nextState = 0, nextCall = 0;
};

class Client {
 public:
  Client(const Options& o, Slot& slot, std::vector<Player> players) : o_(o), slot_(slot), players_(std::move(players)) {}

  int run(Shared& shared) {
    host_ = enet_host_create(nullptr, players_.size() + 16, np::kChannelCount, 0, 0);
    if (!host_) {
      std::fprintf(stderr, "room-load: cannot make an ENet host\n");
      return 1;
    }
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 << 20);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 << 20);
    std::size_t next = 0;  // players are in connect order
    ENetEvent ev;
    while (!shared.stop.load(std::memory_order_relaxed)) {
      std::uint64_t now = monoUs();
      while (next < players_.size() && players_[next].connectAt <= now) connect(players_[next++]);
      for (auto& p : players_) due(p, now);
      int r = enet_host_service(host_, &ev, 1);
      while (r > 0) {
        handle(ev);
        r = enet_host_check_events(host_, &ev);
      }
      enet_host_flush(host_);
    }
    for (auto& p : players_)
      if (p.peer) enet_peer_disconnect(p.peer, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
    return 0;
  }

 private:
  void connect(Player& p) {
    p.phase = Player::Connecting;
    p.peer = enet_host_connect(host_, &p.address, np::kChannelCount, 0);
    if (!p.peer) {
      p.phase = Player::Gone;
      return;
    }
    p.peer->data = &p;
  }

  // Connect there and ask again: a redirect to another worker or node is a fresh
  // connection that says hello and repeats the room request, as a phone does. An empty
  // host means the one already in use.
  void followRedirect(Player& p, const std::string& host, std::uint16_t port) {
    if (++p.redirects > 3) return lose(p);
    if (!host.empty()) enet_address_set_host(&p.address, host.c_str());
    p.address.port = port;
    detach(p);
    connect(p);
  }

  void detach(Player& p) {
    if (!p.peer) return;
    p.peer->data = nullptr;
    enet_peer_disconnect_now(p.peer, 0);
    p.peer = nullptr;
    setConnected(p, false);
    setHeld(p, false);
  }

  void lose(Player& p) {
    detach(p);
    p.phase = Player::Gone;
  }

  void setConnected(Player& p, bool c) {
    if (p.connected == c) return;
    p.connected = c;
    slot_.connected.fetch_add(c ? 1 : -1, std::memory_order_relaxed);
  }
  void setHeld(Player& p, bool h) {
    if (p.held == h) return;
    p.held = h;
    slot_.held.fetch_add(h ? 1 : -1, std::memory_order_relaxed);
    if (h) {
      // Spread the players' sends over the period instead of all on one tick.
      std::uint64_t now = monoUs();
      p.nextState = now + static_cast<std::uint64_t>(rng_() % static_cast<std::uint64_t>(1e6 / o_.stateRate));
      p.nextCall = o_.callRate > 0 ? now + static_cast<std::uint64_t>(rng_() % static_cast<std::uint64_t>(1e6 / o_.callRate)) : ~0ull;
    }
  }

  void send(Player& p, const np::Bytes& b, np::Channel ch) {
    enet_uint32 flags = ch == np::Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    ENetPacket* packet = enet_packet_create(b.data(), b.size(), flags);
    if (enet_peer_send(p.peer, static_cast<enet_uint8>(ch), packet) != 0) enet_packet_destroy(packet);
  }
  void send(Player& p, const np::ClientMessage& m, np::Channel ch = np::Channel::Reliable) { send(p, np::encode(m), ch); }

  void request(Player& p) {
    p.phase = Player::Requesting;
    if (p.creator) send(p, np::CreateRoom{p.room, 2, true, true, {}});
    else send(p, np::JoinRoom{p.room});
  }

  // The stamp and a fighter's worth of floats: [sent µs, x, y, vx, vy].
  static void stamped(np::Raw& r, std::uint64_t us, const float* v, int n) {
    r.bytes.clear();
    r.bytes.push_back(static_cast<std::uint8_t>(0x90 | (n + 1)));
    r.bytes.push_back(0xcf);
    for (int i = 7; i >= 0; --i) r.bytes.push_back(static_cast<std::uint8_t>(us >> (8 * i)));
    for (int k = 0; k < n; ++k) {
      std::uint32_t bits;
      std::memcpy(&bits, &v[k], 4);
      r.bytes.push_back(0xca);
      for (int i = 3; i >= 0; --i) r.bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
  }
  static bool stampOf(const np::Raw& r, std::uint64_t& us) {
    if (r.bytes.size() < 10 || (r.bytes[0] & 0xf0) != 0x90 || r.bytes[1] != 0xcf) return false;
    us = 0;
    for (int i = 0; i < 8; ++i) us = (us << 8) | r.bytes[2 + i];
    return true;
  }

  void due(Player& p, std::uint64_t now) {
    if (p.phase == Player::Requesting && p.retryAt && now >= p.retryAt) {
      p.retryAt = 0;
      request(p);
    }
    if (!p.held) return;
    if (now >= p.nextState) {
      float v[4] = {static_cast<float>(p.index % 50), 1.5f, 0.25f, -3.0f};
      np::State s{p.actor * np::kViewsPerActor + 1, {}};
      stamped(s.values, now, v, 4);
      send(p, np::ClientMessage{std::move(s)}, np::Channel::Sequenced);
      slot_.sent.fetch_add(1, std::memory_order_relaxed);
      p.nextState = std::max(p.nextState + static_cast<std::uint64_t>(1e6 / o_.stateRate), now - 100000);
    }
    if (now >= p.nextCall) {
      float v[1] = {10};
      np::Call c{5, np::CallTarget::Others, "RPC_Hit", {}};
      stamped(c.args, now, v, 1);
      send(p, np::ClientMessage{std::move(c)});
      slot_.sent.fetch_add(1, std::memory_order_relaxed);
      p.nextCall = std::max(p.nextCall + static_cast<std::uint64_t>(1e6 / o_.callRate), now - 100000);
    }
  }

  void record(const np::Raw& r) {
    std::uint64_t sent;
    if (!stampOf(r, sent)) return;
    std::uint64_t now = monoUs();
    std::uint64_t us = now > sent ? now - sent : 0;
    slot_.received.fetch_add(1, std::memory_order_relaxed);
    slot_.hist[bucketOf(us)].fetch_add(1, std::memory_order_relaxed);
    std::uint64_t m = slot_.maxUs.load(std::memory_order_relaxed);
    while (us > m && !slot_.maxUs.compare_exchange_weak(m, us, std::memory_order_relaxed)) {
    }
  }

  void handle(ENetEvent& ev) {
    auto* p = static_cast<Player*>(ev.peer->data);
    if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
      if (p) received(*p, std::span<const std::uint8_t>(ev.packet->data, ev.packet->dataLength));
      enet_packet_destroy(ev.packet);
      return;
    }
    if (!p) return;
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
      setConnected(*p, true);
      p->phase = Player::Greeting;
      if (o_.raw) send(*p, np::Bytes(p->room.begin(), p->room.end()), np::Channel::Reliable);
      else send(*p, np::Hello{np::kProtocolVersion, "battle2d", "load" + std::to_string(p->index)});
    } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
      p->peer = nullptr;
      bool wasConnected = p->connected;
      setConnected(*p, false);
      setHeld(*p, false);
      // A connect lost in the crowd is tried again, as a phone would; a player that
      // lost an established connection is lost.
      if (!wasConnected && ++p->connectTries < 5) {
        p->phase = Player::Waiting;
        connect(*p);
      } else p->phase = Player::Gone;
    }
  }

  void received(Player& p, std::span<const std::uint8_t> bytes) {
    if (o_.raw) {
      if (p.phase == Player::Greeting && bytes.size() == 1) {
        p.phase = Player::InRoom;
        setHeld(p, true);
        return;
      }
      auto m = np::decodeClient(bytes);
      if (!m) return;
      if (auto* s = std::get_if<np::State>(&*m)) record(s->values);
      else if (auto* c = std::get_if<np::Call>(&*m)) record(c->args);
      return;
    }
    auto m = np::decodeService(bytes);
    if (!m) return;
    if (auto* s = std::get_if<np::StateFrom>(&*m)) record(s->values);
    else if (auto* c = std::get_if<np::CallFrom>(&*m)) record(c->args);
    else if (std::holds_alternative<np::Welcome>(*m)) request(p);
    else if (auto* j = std::get_if<np::JoinedRoom>(&*m)) {
      p.phase = Player::InRoom;
      p.actor = j->localActor;
      p.inRoom = static_cast<int>(j->players.size());
      setHeld(p, p.inRoom == 2);
    } else if (auto* f = std::get_if<np::JoinFailed>(&*m)) {
      // The partner's create may not have arrived yet; a creator's failure is final.
      if (!f->create && f->code == np::ErrorCode::NoSuchRoom) p.retryAt = monoUs() + 50000;
      else lose(p);
    } else if (std::holds_alternative<np::PlayerEntered>(*m)) {
      ++p.inRoom;
      setHeld(p, p.inRoom == 2);
    } else if (std::holds_alternative<np::PlayerLeft>(*m)) {
      --p.inRoom;
      setHeld(p, false);
    } else if (auto* r = std::get_if<np::Refused>(&*m)) {
      std::fprintf(stderr, "room-load: player %d refused: %s\n", p.index, r->reason.c_str());
      lose(p);
    } else if (auto* r = std::get_if<np::Redirect>(&*m)) {
      followRedirect(p, r->host, r->port);
    }
  }

  const Options& o_;
  Slot& slot_;
  std::vector<Player> players_;
  ENetHost* host_ = nullptr;
  std::mt19937_64 rng_{std::random_device{}()};
};

// The server's CPU seconds (user and system) and resident kilobytes, from /proc.
bool readProc(int pid, double& cpu, long& rssKb) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  auto close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; rest >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) {
      stime = std::stoull(field);
      break;
    }
  }
  cpu = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  rssKb = 0;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::atol(line.c_str() + 6);
  return true;
}

struct Totals {
  std::uint64_t sent = 0, received = 0, maxUs = 0;
  std::int64_t connected = 0, held = 0;
  std::vector<std::uint64_t> hist = std::vector<std::uint64_t>(kBuckets);
};

Totals read(Shared& s, int procs) {
  Totals t;
  for (int k = 0; k < procs; ++k) {
    Slot& sl = s.slots[k];
    t.sent += sl.sent.load();
    t.received += sl.received.load();
    t.connected += sl.connected.load();
    t.held += sl.held.load();
    t.maxUs = std::max<std::uint64_t>(t.maxUs, sl.maxUs.load());
    for (int b = 0; b < kBuckets; ++b) t.hist[b] += sl.hist[b].load(std::memory_order_relaxed);
  }
  return t;
}

double percentileMs(const std::vector<std::uint64_t>& h, double q) {
  std::uint64_t total = 0;
  for (auto c : h) total += c;
  if (total == 0) return 0;
  auto want = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(total)));
  std::uint64_t seen = 0;
  for (int b = 0; b < kBuckets; ++b) {
    seen += h[b];
    if (seen >= want && h[b]) return bucketMs(b);
  }
  return bucketMs(kBuckets - 1);
}

std::vector<std::uint64_t> diff(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
  std::vector<std::uint64_t> d(a.size());
  for (std::size_t i = 0; i < a.size(); ++i) d[i] = a[i] - b[i];
  return d;
}

int usage() {
  std::fprintf(stderr,
               "usage: room-load --host H --port P --players N --seconds S [--server-pid PID] [--procs K]\n"
               "                 [--state-rate 30] [--call-rate 2] [--ramp PER_SECOND] [--raw]\n"
               "                 [--junk-joiners J [--junk-rate PER_SECOND]]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--raw") o.raw = true;
    else if (!(v = value())) return usage();
    else if (a == "--host") o.host = v;
    else if (a == "--port") o.port = std::atoi(v);
    else if (a == "--players") o.players = std::atoi(v);
    else if (a == "--seconds") o.seconds = std::atof(v);
    else if (a == "--server-pid") o.serverPid = std::atoi(v);
    else if (a == "--procs") o.procs = std::atoi(v);
    else if (a == "--state-rate") o.stateRate = std::atof(v);
    else if (a == "--call-rate") o.callRate = std::atof(v);
    else if (a == "--ramp") o.ramp = std::atof(v);
    else if (a == "--junk-joiners") o.junk = std::atoi(v);
    else if (a == "--junk-rate") o.junkRate = std::atof(v);
    else return usage();
  }
  o.players += o.players % 2;  // rooms of two
  if (o.players < 2 || o.procs < 1 || o.procs > 64 || o.stateRate <= 0 || o.callRate < 0 || o.ramp <= 0 ||
      o.seconds <= 0 || o.junk < 0 || o.junkRate <= 0)
    return usage();
  o.procs = std::min(o.procs, o.players / 2);
  if (enet_initialize() != 0) return 1;
  ENetAddress address{};
  if (enet_address_set_host(&address, o.host.c_str()) != 0) {
    std::fprintf(stderr, "room-load: cannot resolve %s\n", o.host.c_str());
    return 2;
  }
  address.port = static_cast<enet_uint16>(o.port);

  void* mem = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) return 1;
  auto* shared = new (mem) Shared();

  // Both players of a room in one process; the rooms dealt out in turn, connects in
  // player order at the ramp's rate.
  std::vector<std::vector<Player>> groups(o.procs);
  std::uint64_t t0 = monoUs() + 200000;
  std::string tag = std::to_string(getpid());
  for (int i = 0; i < o.players; ++i) {
    Player p;
    p.index = i;
    p.creator = i % 2 == 0;
    p.room = "load-" + tag + "-" + std::to_string(i / 2);
    p.address = address;
    p.connectAt = t0 + static_cast<std::uint64_t>(1e6 * i / o.ramp);
    groups[(i / 2) % o.procs].push_back(p);
  }
  std::vector<pid_t> children;
  if (o.junk > 0) {
    pid_t pid = fork();
    if (pid == 0) _exit(runJunk(o, address, shared->stop));
    if (pid > 0) children.push_back(pid);
  }
  for (int k = 0; k < o.procs; ++k) {
    pid_t pid = fork();
    if (pid == 0) {
      Client c(o, shared->slots[k], std::move(groups[k]));
      _exit(c.run(*shared));
    }
    if (pid < 0) {
      std::perror("fork");
      shared->stop = 1;
      break;
    }
    children.push_back(pid);
  }

  auto sleepUntil = [](std::uint64_t us) {
    std::uint64_t now = monoUs();
    if (us > now) usleep(static_cast<useconds_t>(us - now));
  };
  // The ramp, then until every player is in its room, with time to spare for stragglers.
  double rampSeconds = o.players / o.ramp;
  std::uint64_t settleBy = t0 + static_cast<std::uint64_t>(1e6 * (rampSeconds + 10 + o.players / 2000.0));
  std::uint64_t tick = t0;
  while (true) {
    tick += 1000000;
    sleepUntil(tick);
    Totals t = read(*shared, o.procs);
    std::printf("ramp: connected %lld held %lld\n", static_cast<long long>(t.connected), static_cast<long long>(t.held));
    std::fflush(stdout);
    if (t.held >= o.players || monoUs() >= settleBy) break;
  }

  Totals start = read(*shared, o.procs), last = start;
  double cpu0 = 0, cpuLast = 0, cpu = 0;
  long rss = 0;
  bool proc = o.serverPid > 0 && readProc(o.serverPid, cpu0, rss);
  cpuLast = cpu0;
  std::uint64_t w0 = monoUs(), wLast = w0;
  std::uint64_t maxBefore = start.maxUs;
  for (int s = 1; s <= static_cast<int>(std::ceil(o.seconds)); ++s) {
    sleepUntil(w0 + static_cast<std::uint64_t>(1e6 * std::min<double>(s, o.seconds)));
    Totals t = read(*shared, o.procs);
    std::uint64_t w = monoUs();
    double dt = (w - wLast) * 1e-6;
    auto h = diff(t.hist, last.hist);
    std::printf("t %3d s  connected %lld held %lld  msgs/s %.0f (sent %.0f)  p50 %.2f ms p99 %.2f ms",
                s, static_cast<long long>(t.connected), static_cast<long long>(t.held), (t.received - last.received) / dt,
                (t.sent - last.sent) / dt, percentileMs(h, 0.5), percentileMs(h, 0.99));
    if (proc && readProc(o.serverPid, cpu, rss)) {
      std::printf("  server cpu %.1f%% rss %.1f MB", 100 * (cpu - cpuLast) / dt, rss / 1024.0);
      cpuLast = cpu;
    }
    std::printf("\n");
    std::fflush(stdout);
    last = t;
    wLast = w;
  }
  Totals end = last;
  shared->stop = 1;
  for (pid_t c : children) waitpid(c, nullptr, 0);

  double wall = (wLast - w0) * 1e-6;
  std::uint64_t delivered = end.received - start.received;
  double rate = delivered / wall;
  auto h = diff(end.hist, start.hist);
  // The largest latency of the window alone: the all-time one if it came in the window.
  double maxMs = end.maxUs > maxBefore ? end.maxUs / 1000.0 : percentileMs(h, 1.0);
  if (proc) {
    double used = cpuLast - cpu0;
    std::printf("server: cpu %.1f%% of a core, %.2f us per delivered message, rss %.1f MB\n", 100 * used / wall,
                delivered ? 1e6 * used / delivered : 0.0, rss / 1024.0);
  }
  std::printf("sent %.0f msgs/s, delivered %.1f%%\n", (end.sent - start.sent) / wall,
              end.sent > start.sent ? 100.0 * delivered / (end.sent - start.sent) : 0.0);
  long long held = end.held, lost = o.players - held;
  std::printf("players %d held %lld lost %lld msgs/s %.0f p50 %.2f ms p99 %.2f ms max %.2f ms\n", o.players, held, lost,
              rate, percentileMs(h, 0.5), percentileMs(h, 0.99), maxMs);
  std::fflush(stdout);
  return lost > 0 ? 1 : 0;
}

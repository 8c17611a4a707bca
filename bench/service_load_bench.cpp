// Load driver for the room service: many rooms of two clients over ENet on loopback.
// Each client streams a state at 30 per second and sends a call 3 times a second to the
// other; receivers time each message by the send time it carries. Reported per run:
// players held, messages per second through the service (in and out), latency p50 and
// p99 (send to receipt, both sides in this process), the service thread's CPU share.
//
//   service_load_bench --benchmark_filter=RoomLoad/200
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "net/enet_link.h"
#include "netproto/messages.h"
#include "server/enet_server.h"

namespace np = netproto;
using Clock = std::chrono::steady_clock;

namespace {

double nowUs() { return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count(); }

// The service on its own thread, with a snapshot of its counters that the driver can read.
struct ServiceThread {
  struct Snapshot {
    server::ServiceStats stats;
    double cpu = 0;
  };
  explicit ServiceThread(server::ServiceSettings s) : srv(s) {
    std::string err;
    if (!srv.start("127.0.0.1", 0, &err)) throw std::runtime_error(err);
    thread = std::thread([this] {
      while (!stop.load()) {
        srv.serviceOnce(1);
        std::lock_guard l(m);
        snap.stats = srv.service().stats();
        snap.cpu = srv.cpuSeconds();
      }
      srv.shutdown();
    });
  }
  ~ServiceThread() {
    stop.store(true);
    thread.join();
  }
  Snapshot read() {
    std::lock_guard l(m);
    return snap;
  }
  server::EnetServer srv;
  std::atomic<bool> stop{false};
  std::mutex m;
  Snapshot snap;
  std::thread thread;
};

struct LoadClient {
  std::unique_ptr<np::ClientLink> link;
  std::string room;
  bool creator = false;
  enum { Connecting, Ready, Joining, InRoom } phase = Connecting;
  int actor = 0;
  int peersInRoom = 0;
  double nextState = 0, nextCall = 0, retry = 0;
  std::vector<float> latenciesMs;

  void send(const np::ClientMessage& m, np::Channel ch = np::Channel::Reliable) {
    if (link) link->send(np::encode(m), ch);
  }
  np::Raw stamp() const { return np::Raw{nlohmann::json::to_msgpack(nlohmann::json::array({nowUs()}))}; }

  np::ConnectionSettings settings;
  double connectAt = 0;

  void step(double tUs, bool measuring) {
    if (!link) {
      if (tUs < connectAt) return;
      link = engine::net::makeEnetLink(settings);
      phase = Connecting;
    }
    std::vector<np::LinkEvent> ev;
    link->poll(ev);
    for (auto& e : ev) {
      if (e.kind == np::LinkEvent::Kind::Closed) {
        // A connect lost in the crowd: try again shortly, as a phone would.
        link.reset();
        connectAt = tUs + 100000;
        return;
      }
      if (e.kind == np::LinkEvent::Kind::Connected) send(np::Hello{np::kProtocolVersion, "battle2d", "load"});
      if (e.kind != np::LinkEvent::Kind::Message) continue;
      auto m = np::decodeService(e.bytes);
      if (!m) continue;
      if (std::holds_alternative<np::Welcome>(*m)) phase = Ready;
      else if (auto* j = std::get_if<np::JoinedRoom>(&*m)) {
        phase = InRoom;
        actor = j->localActor;
        peersInRoom = static_cast<int>(j->players.size());
      } else if (std::holds_alternative<np::JoinFailed>(*m)) {
        phase = Ready;
        retry = tUs + 20000;
      } else if (std::holds_alternative<np::PlayerEntered>(*m)) ++peersInRoom;
      else if (auto* s = std::get_if<np::StateFrom>(&*m)) record(s->values, tUs, measuring);
      else if (auto* c = std::get_if<np::CallFrom>(&*m)) record(c->args, tUs, measuring);
    }
    if (phase == Ready && tUs >= retry) {
      if (creator) send(np::CreateRoom{room, 2, true, true, {}});
      else send(np::JoinRoom{room});
      phase = Joining;
    }
    if (phase == InRoom && peersInRoom == 2) {
      if (tUs >= nextState) {
        send(np::State{actor * np::kViewsPerActor + 1, stamp()}, np::Channel::Sequenced);
        nextState = std::max(nextState + 1e6 / 30, tUs);
      }
      if (tUs >= nextCall) {
        send(np::Call{5, np::CallTarget::Others, "RPC_Hit", stamp()});
        nextCall = std::max(nextCall + 1e6 / 3, tUs);
      }
    }
    if (link) link->flush();
  }
  void record(const np::Raw& r, double tUs, bool measuring) {
    if (!measuring) return;
    auto j = nlohmann::json::from_msgpack(r.bytes, true, false);
    if (j.is_array() && !j.empty() && j[0].is_number()) latenciesMs.push_back(static_cast<float>((tUs - j[0].get<double>()) / 1000));
  }
};

void RoomLoad(benchmark::State& state) {
  const int rooms = static_cast<int>(state.range(0));
  const double warmup = 3, measure = 5;
  server::ServiceSettings s;
  s.maxPeers = 4000;
  s.maxPeersPerAddress = 0;  // every load client comes from loopback
  ServiceThread service(s);
  np::ConnectionSettings cs;
  cs.port = service.srv.port();

  const int threads = 4;
  std::vector<std::vector<LoadClient>> groups(threads);
  double t0 = nowUs();
  for (int r = 0; r < rooms; ++r)
    for (int k = 0; k < 2; ++k) {
      LoadClient c;
      c.settings = cs;
      // Connects spread over the first half of the warm-up, not all in one burst.
      c.connectAt = t0 + (warmup / 2) * 1e6 * (2 * r + k) / (2 * rooms);
      c.room = "room" + std::to_string(r);
      c.creator = k == 0;
      // Both clients of a room on one thread, so a join never races its create by much.
      groups[r % threads].push_back(std::move(c));
    }

  for (auto _ : state) {
    std::atomic<bool> measuring{false}, done{false};
    std::vector<std::thread> drivers;
    for (auto& g : groups)
      drivers.emplace_back([&g, &measuring, &done] {
        while (!done.load()) {
          double t = nowUs();
          bool m = measuring.load();
          for (auto& c : g) c.step(t, m);
          std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
      });
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    auto before = service.read();
    auto wall0 = Clock::now();
    measuring.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(measure));
    measuring.store(false);
    auto after = service.read();
    double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    done.store(true);
    for (auto& d : drivers) d.join();

    std::vector<float> lat;
    int connecting = 0, waiting = 0;
    for (auto& g : groups)
      for (auto& c : g) {
        lat.insert(lat.end(), c.latenciesMs.begin(), c.latenciesMs.end());
        connecting += c.phase == LoadClient::Connecting;
        waiting += c.phase != LoadClient::Connecting && c.phase != LoadClient::InRoom;
      }
    // Clients that had not got through the hello, or into their room, by the end.
    state.counters["not_connected"] = connecting;
    state.counters["not_in_room"] = waiting;
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat.empty() ? 0.0 : lat[std::min(lat.size() - 1, std::size_t(p * lat.size()))]; };
    state.counters["players"] = static_cast<double>(after.stats.players);
    state.counters["msgs_in_per_s"] = (after.stats.messagesIn - before.stats.messagesIn) / wall;
    state.counters["msgs_out_per_s"] = (after.stats.messagesOut - before.stats.messagesOut) / wall;
    state.counters["latency_p50_ms"] = pct(0.50);
    state.counters["latency_p99_ms"] = pct(0.99);
    state.counters["server_cpu_pct"] = 100 * (after.cpu - before.cpu) / wall;
    state.counters["dropped"] = static_cast<double>(after.stats.rateLimited + after.stats.malformed);
  }
  for (auto& g : groups)
    for (auto& c : g)
      if (c.link) c.link->close();
}
BENCHMARK(RoomLoad)->Arg(50)->Arg(200)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The cost of the wire itself: a state message through encode and the service's decoder.
void StateRoundTrip(benchmark::State& state) {
  np::State m{1001, np::Raw{nlohmann::json::to_msgpack(nlohmann::json::array({{1.5f, 2.5f, 0.0f}}))}};
  for (auto _ : state) {
    auto b = np::encode(np::ClientMessage{m});
    auto d = np::decodeClient(b);
    benchmark::DoNotOptimize(d);
  }
}
BENCHMARK(StateRoundTrip);

}  // namespace

BENCHMARK_MAIN();

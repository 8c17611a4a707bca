// Round-trip time of a call between two phones through the room service, over ENet and
// over WebSocket, in the same run: one phone sends a call to the other, which calls back
// at once; the first times the pair. One call every 5 ms (well under the service's rate
// limit), timed on this process's clock.
//
//   ws_latency                      every case below
//   CallRoundTrip/mode:0            two ENet phones, the service without its web side
//   CallRoundTrip/mode:1            two ENet phones, the service serving the web too
//   CallRoundTrip/mode:2            two WebSocket phones
//   CallRoundTrip/mode:3            a WebSocket phone and an ENet phone in one room
//   CallRoundTrip/mode:4            an ENet pair and a WebSocket pair, each in its own
//                                   room of the same service at the same time
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "net/service_link.h"
#include "netproto/messages.h"
#include "server/enet_server.h"

namespace np = netproto;
using Clock = std::chrono::steady_clock;

namespace {

double nowUs() { return std::chrono::duration<double, std::micro>(Clock::now().time_since_epoch()).count(); }

struct ServiceThread {
  explicit ServiceThread(bool web) : srv(server::ServiceSettings{}) {
    if (web) srv.serveWeb(server::WebSettings{});
    std::string err;
    if (!srv.start("127.0.0.1", 0, &err)) throw std::runtime_error(err);
    thread = std::thread([this] {
      // The room-server's own turn length.
      while (!stop.load()) srv.serviceOnce(5);
      srv.shutdown();
    });
  }
  ~ServiceThread() {
    stop.store(true);
    thread.join();
  }
  server::EnetServer srv;
  std::atomic<bool> stop{false};
  std::thread thread;
};

struct Phone {
  std::unique_ptr<np::ClientLink> link;
  bool ready = false, inRoom = false, joining = false;
  int others = 0;
  double retryAt = 0;
  void send(const np::ClientMessage& m) {
    link->send(np::encode(m), np::Channel::Reliable);
    link->flush();
  }
};

// Two phones in one room; the first pings, the second answers.
struct Pair {
  std::string room;
  Phone a, b;
  int wanted = 0;
  double nextPing = 0;
  bool waiting = false;
  std::vector<double> rttUs;

  Pair(std::string name, const np::ConnectionSettings& sa, const np::ConnectionSettings& sb, int pings)
      : room(std::move(name)), wanted(pings) {
    a.link = engine::net::makeServiceLink(sa);
    b.link = engine::net::makeServiceLink(sb);
    if (!a.link || !b.link) throw std::runtime_error("no link");
  }
  bool done() const { return static_cast<int>(rttUs.size()) >= wanted; }

  void step(double t) {
    handle(a, true, t);
    handle(b, false, t);
    if (a.inRoom && a.others > 0 && !waiting && t >= nextPing) {
      a.send(np::Call{1, np::CallTarget::Others, "RPC_Ping",
                      np::Raw{nlohmann::json::to_msgpack(nlohmann::json::array({t}))}});
      waiting = true;
    }
  }
  void handle(Phone& p, bool first, double t) {
    std::vector<np::LinkEvent> ev;
    p.link->poll(ev);
    for (auto& e : ev) {
      if (e.kind == np::LinkEvent::Kind::Closed) throw std::runtime_error("link closed: " + e.reason);
      if (e.kind == np::LinkEvent::Kind::Connected) p.send(np::Hello{np::kProtocolVersion, "battle2d", first ? "a" : "b"});
      if (e.kind != np::LinkEvent::Kind::Message) continue;
      auto m = np::decodeService(e.bytes);
      if (!m) continue;
      if (std::holds_alternative<np::Welcome>(*m)) p.ready = true;
      else if (auto* j = std::get_if<np::JoinedRoom>(&*m)) {
        p.inRoom = true;
        p.others = static_cast<int>(j->players.size()) - 1;
      } else if (std::holds_alternative<np::JoinFailed>(*m)) {
        p.joining = false;
        p.retryAt = t + 20000;
      } else if (std::holds_alternative<np::PlayerEntered>(*m)) ++p.others;
      else if (auto* c = std::get_if<np::CallFrom>(&*m)) {
        if (!first) {
          p.send(np::Call{2, np::CallTarget::Others, "RPC_Pong", c->args});
        } else {
          auto j = nlohmann::json::from_msgpack(c->args.bytes, true, false);
          if (j.is_array() && !j.empty() && j[0].is_number()) rttUs.push_back(t - j[0].get<double>());
          waiting = false;
          nextPing = t + 5000;
        }
      }
    }
    if (p.ready && !p.inRoom && !p.joining && t >= p.retryAt) {
      // The second joins only once the first has made the room.
      if (first) p.send(np::CreateRoom{room, 2, true, true, {}});
      else if (a.inRoom) p.send(np::JoinRoom{room});
      else return;
      p.joining = true;
    }
  }
};

np::ConnectionSettings enetAt(std::uint16_t port) {
  np::ConnectionSettings s;
  s.host = "127.0.0.1";
  s.port = port;
  return s;
}
np::ConnectionSettings wsAt(std::uint16_t port) {
  np::ConnectionSettings s = enetAt(port);
  s.host = "ws://127.0.0.1";
  return s;
}

enum Mode { EnetNoWeb, Enet, WebSocket, Mixed, BothAtOnce };

void CallRoundTrip(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const int pings = 600;
  ServiceThread service(mode != EnetNoWeb);
  std::uint16_t port = service.srv.port();
  std::vector<std::unique_ptr<Pair>> pairs;
  std::vector<std::string> names;
  auto add = [&](const char* name, np::ConnectionSettings a, np::ConnectionSettings b) {
    pairs.push_back(std::make_unique<Pair>(std::string("bench ") + name, a, b, pings));
    names.push_back(name);
  };
  switch (mode) {
    case EnetNoWeb:
    case Enet: add("enet", enetAt(port), enetAt(port)); break;
    case WebSocket: add("ws", wsAt(port), wsAt(port)); break;
    case Mixed: add("mixed", wsAt(port), enetAt(port)); break;
    case BothAtOnce:
      add("enet", enetAt(port), enetAt(port));
      add("ws", wsAt(port), wsAt(port));
      break;
  }
  for (auto _ : state) {
    auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      double t = nowUs();
      bool all = true;
      for (auto& p : pairs) {
        p->step(t);
        all = all && p->done();
      }
      if (all) break;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  }
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    auto& r = pairs[i]->rttUs;
    std::sort(r.begin(), r.end());
    auto pct = [&](double q) { return r.empty() ? 0.0 : r[std::min(r.size() - 1, std::size_t(q * r.size()))] / 1000; };
    std::string pre = pairs.size() > 1 ? names[i] + "_" : "";
    state.counters[pre + "rtt_p50_ms"] = pct(0.50);
    state.counters[pre + "rtt_p90_ms"] = pct(0.90);
    state.counters[pre + "rtt_p99_ms"] = pct(0.99);
    state.counters[pre + "calls"] = static_cast<double>(r.size());
  }
  for (auto& p : pairs) {
    p->a.link->close();
    p->b.link->close();
  }
}
BENCHMARK(CallRoundTrip)
    ->ArgName("mode")
    ->Arg(EnetNoWeb)
    ->Arg(Enet)
    ->Arg(WebSocket)
    ->Arg(Mixed)
    ->Arg(BothAtOnce)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

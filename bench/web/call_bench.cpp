// Benchmark-only exports of the browser build (the game-bench target of web/, which
// bench/web/calls.sh builds; the page that players get has none of this).
//
// A phone's own link to the room service, as the game makes it in this page (the
// browser's WebSocket to the page's host), driven by the page: one page creates a room
// and pings, another joins it and answers each ping at once, the way
// bench/ws_latency.cpp times two desktop phones. The page calls bench_step as often as
// it likes (as fast as it can, or once per animation frame like the game) and reads the
// round trips with bench_result.
#include <emscripten.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/service_link.h"
#include "netproto/messages.h"

namespace np = netproto;

namespace {

struct BenchPhone {
  std::unique_ptr<np::ClientLink> link;
  std::string room;
  bool pinger = false;
  bool ready = false, inRoom = false, joining = false;
  int others = 0;
  double retryAt = 0, nextPing = 0;
  bool waiting = false;
  int wanted = 0;
  double gapMs = 5;
  std::string failure;
  std::vector<double> rttMs;
  std::vector<np::LinkEvent> events;

  void send(const np::ClientMessage& m) {
    link->send(np::encode(m), np::Channel::Reliable);
    link->flush();
  }
  void handle(double now) {
    events.clear();
    link->poll(events);
    for (auto& e : events) {
      if (e.kind == np::LinkEvent::Kind::Closed) {
        failure = "link closed: " + e.reason;
        return;
      }
      if (e.kind == np::LinkEvent::Kind::Connected)
        send(np::Hello{np::kProtocolVersion, "battle2d", pinger ? "bench a" : "bench b"});
      if (e.kind != np::LinkEvent::Kind::Message) continue;
      auto m = np::decodeService(e.bytes);
      if (!m) continue;
      if (std::holds_alternative<np::Welcome>(*m)) {
        ready = true;
      } else if (auto* j = std::get_if<np::JoinedRoom>(&*m)) {
        inRoom = true;
        others = static_cast<int>(j->players.size()) - 1;
      } else if (std::holds_alternative<np::JoinFailed>(*m)) {
        // The answerer may ask before the room exists: it asks again a little later.
        joining = false;
        retryAt = now + 20;
      } else if (std::holds_alternative<np::PlayerEntered>(*m)) {
        ++others;
      } else if (auto* c = std::get_if<np::CallFrom>(&*m)) {
        if (!pinger) {
          send(np::Call{2, np::CallTarget::Others, "RPC_Pong", c->args});
        } else {
          auto a = nlohmann::json::from_msgpack(c->args.bytes, true, false);
          if (a.is_array() && !a.empty() && a[0].is_number()) rttMs.push_back(now - a[0].get<double>());
          waiting = false;
          nextPing = now + gapMs;
        }
      }
    }
    if (ready && !inRoom && !joining && now >= retryAt) {
      if (pinger) send(np::CreateRoom{room, 2, false, true, {}});
      else send(np::JoinRoom{room});
      joining = true;
    }
  }
};

std::unique_ptr<BenchPhone> phone;
std::string resultText;

}  // namespace

// Connects to the page's service; the pinger makes ROOM and sends PINGS calls, GAP_MS
// apart, once the answerer is in.
extern "C" EMSCRIPTEN_KEEPALIVE int bench_open(const char* room, int pinger, int pings, double gapMs) {
  phone = std::make_unique<BenchPhone>();
  phone->link = engine::net::makeServiceLink(np::ConnectionSettings{});
  if (!phone->link) {
    phone.reset();
    return 0;
  }
  phone->room = room;
  phone->pinger = pinger != 0;
  phone->wanted = pings;
  phone->gapMs = gapMs;
  return 1;
}

extern "C" EMSCRIPTEN_KEEPALIVE void bench_step() {
  if (!phone || !phone->failure.empty()) return;
  double now = emscripten_get_now();
  phone->handle(now);
  if (phone->pinger && phone->inRoom && phone->others > 0 && !phone->waiting && now >= phone->nextPing &&
      static_cast<int>(phone->rttMs.size()) < phone->wanted) {
    phone->send(np::Call{1, np::CallTarget::Others, "RPC_Ping",
                         np::Raw{nlohmann::json::to_msgpack(nlohmann::json::array({now}))}});
    phone->waiting = true;
  }
}

// {"inRoom", "others", "calls", "rttMs": [...], "failure"}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* bench_result() {
  nlohmann::json out = {{"open", phone != nullptr}};
  if (phone) {
    out["inRoom"] = phone->inRoom;
    out["others"] = phone->others;
    out["calls"] = phone->rttMs.size();
    out["rttMs"] = phone->rttMs;
    out["failure"] = phone->failure;
  }
  resultText = out.dump();
  return resultText.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE void bench_close() {
  if (phone && phone->link) phone->link->close();
  phone.reset();
}

// One phone of the end-to-end test: a World with the network client, run in real time
// against a room-server over ENet.
//
// The host makes room "e2e", waits for the guest, sends it 20 numbered calls and
// streams a spawned mover's position; the guest checks that the calls come in order and
// that the stream arrives, reports to the room master and leaves; the host must see it
// leave. Each prints what it saw and exits 0 on success.
#include <CLI/CLI.hpp>
#include <chrono>
#include <iostream>
#include <thread>

#include "engine.h"
#include "net/network.h"
#include "net/network_view.h"

using namespace engine;

namespace {

// Calls are numbered 0 to 19, so the guest has them all once its expected reaches 20.
constexpr int kCalls = 20;

// Kept in the world's shared storage: main sets role before the scene loads, E2EPeer branches on
// it and records the result, and main's loop polls done.
struct Outcome {
  bool done = false;
  bool ok = false;
  std::string role;
};

void say(World& w, const std::string& line) { std::cout << w.options().name << ": " << line << std::endl; }

// Only the side that owns the view moves the object and writes its position. The other side just
// counts and keeps what arrives, so its reads measure the stream itself.
class E2EMover : public Behaviour, public net::StreamObserver {
 public:
  int reads = 0;
  Vec3 last;
  void physicsStep() override {
    auto* v = object().get<net::NetworkView>();
    if (v && v->isMine()) transform().translate({0.01f, 0, 0});
  }
  void writeState(net::StateStream& s) override { s.write(transform().position()); }
  void readState(net::StateStream& s) override {
    if (s.read(last)) ++reads;
  }
};
REFLECT(E2EMover) {}

class E2EPeer : public Behaviour, public net::NetworkCallbacks {
 public:
  // Has two meanings. On the guest it is the number of the next call due; on the host it stays 0
  // until RPC_Done turns it into a verdict, 1 for good or -1 for bad.
  int expected = 0;
  bool sent = false;
  // Negative means that no retry is pending.
  double retryAt = -1;

  net::Network& net() { return net::Network::of(world()); }
  Outcome& outcome() { return world().shared<Outcome>(); }
  bool host() { return outcome().role == "host"; }

  void readyForMatchmaking() override {
    if (outcome().done) return;
    say(world(), "ready");
    if (host()) net().createRoom("e2e", {.maxPlayers = 2, .customProperties = {{"ScoreToWin", 3}}});
    else net().joinRoom("e2e");
  }
  void joinRoomFailed(net::JoinError, const std::string&) override {
    // The host may not have made the room yet.
    retryAt = time().now() + 0.2;
  }
  void createRoomFailed(net::JoinError, const std::string& m) override { finish(false, "create failed: " + m); }
  void joinedRoom() override {
    say(world(), "joined room " + net().currentRoom()->name() + " as actor " + std::to_string(net().localActor()));
  }
  void playerEntered(const net::Player& p) override {
    say(world(), "player entered: " + p.nickname);
    if (!host()) return;
    net().spawn("Prefabs/Test/Mover", {0, 0, 0});
    auto* view = object().get<net::NetworkView>();
    for (int i = 0; i < kCalls; ++i) view->call("RPC_Seq", net::Target::Others, i);
  }
  void playerLeft(const net::Player& p) override {
    say(world(), "player left: " + p.nickname);
    // The verdict must have arrived before the guest left: with no RPC_Done, expected is still 0
    // and the run fails.
    if (host()) finish(expected == 1, "saw the guest leave");
  }
  void leftRoom() override {
    if (!host()) finish(true, "left the room");
  }
  void disconnected(net::DisconnectReason, const std::string& m) override {
    if (!outcome().done) finish(false, "disconnected: " + m);
  }
  void frame() override {
    if (retryAt >= 0 && time().now() >= retryAt) {
      // Cleared before joining, so one refusal gives one attempt; another refusal sets it again.
      retryAt = -1;
      net().joinRoom("e2e");
    }
    // Without sent, the report and the leave would be repeated on later frames while the
    // conditions still hold.
    if (!host() && !sent && expected == kCalls) {
      auto movers = world().findAllWithTag("Player");
      if (!movers.empty() && movers[0]->get<E2EMover>()->reads >= 10) {
        auto* m = movers[0]->get<E2EMover>();
        say(world(), "stream: " + std::to_string(m->reads) + " reads, last x " + std::to_string(m->last.x));
        sent = true;
        // The report has to go before leaveRoom(), since the host judges the run when it sees the
        // guest leave.
        object().get<net::NetworkView>()->call("RPC_Done", net::Target::MasterClient, expected, m->reads);
        net().leaveRoom();
      }
    }
  }
  void RPC_Seq(int i) {
    // After 0 and 1, a 3 fails the run because 2 was due, and so does a second 1.
    if (i != expected) finish(false, "call " + std::to_string(i) + " came when " + std::to_string(expected) + " was due");
    ++expected;
  }
  void RPC_Done(int calls, int reads) {
    say(world(), "guest got " + std::to_string(calls) + " calls in order and " + std::to_string(reads) + " states");
    // 20 calls with 12 reads give 1; 20 calls with 9 reads give -1.
    expected = calls == kCalls && reads >= 10 ? 1 : -1;
  }
  void finish(bool ok, const std::string& why) {
    // The first verdict stands: a guest that failed on call order stays failed when leftRoom()
    // later reports success.
    if (outcome().done) return;
    outcome().done = true;
    outcome().ok = ok;
    say(world(), (ok ? "ok: " : "failed: ") + why);
  }
};
// These strings must match the names passed to call().
REFLECT(E2EPeer) { t.rpc("RPC_Seq", &E2EPeer::RPC_Seq).rpc("RPC_Done", &E2EPeer::RPC_Done); }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"one phone of the end-to-end network test"};
  std::string role = "host", assets, host = "127.0.0.1";
  int port = 5057;
  double seconds = 20;
  app.add_option("--role", role)->check(CLI::IsMember({"host", "guest"}));
  app.add_option("--port", port);
  app.add_option("--host", host, "the service's address; ws://ADDRESS for a WebSocket phone");
  app.add_option("--assets", assets)->required();
  app.add_option("--seconds", seconds);
  CLI11_PARSE(app, argc, argv);

  WorldOptions o;
  o.assetsDir = assets;
  o.name = role;
  World w(o);
  w.log().setEcho([&](const std::string& l) { std::cout << role << " log: " << l << std::endl; });
  // Must come before loadScene(), as host() compares this value and an empty role would act as a
  // guest.
  w.shared<Outcome>().role = role;
  auto& net = net::Network::of(w);
  net.setNickname(role);
  net.setSendRate(60);
  net.setSerializationRate(30);
  net::ConnectionSettings s;
  s.host = host;
  s.port = static_cast<std::uint16_t>(port);
  net.useSettings(s);
  w.loadScene("Arena");
  w.runFrame(1 / 60.f);
  net.connectUsingSettings();

  auto start = std::chrono::steady_clock::now();
  while (!w.shared<Outcome>().done) {
    // Real time counted from after the connect request, so scene loading does not use up the
    // limit.
    if (std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds)) {
      std::cout << role << ": failed: timed out" << std::endl;
      return 1;
    }
    w.runFrame(1 / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  // A few more frames so that the leave goes out before the link closes.
  for (int i = 0; i < 5; ++i) {
    w.runFrame(1 / 60.f);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  net.disconnect();
  return w.shared<Outcome>().ok ? 0 : 1;
}

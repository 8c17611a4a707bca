#include "server/room_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "server/local_service.h"

namespace np = netproto;

namespace {

// A phone that speaks the protocol by hand, to reach the service's corners.
struct RawPhone {
  RawPhone(server::LocalService& s, std::string nick, std::string app = "battle2d", int version = np::kProtocolVersion)
      : link(s.connect()), peer(s.lastPeer()) {
    send(np::Hello{version, app, std::move(nick)});
  }
  void send(const np::ClientMessage& m, np::Channel ch = np::Channel::Reliable) { link->send(np::encode(m), ch); }
  void sendBytes(const np::Bytes& b) { link->send(b, np::Channel::Reliable); }
  // Everything that has arrived, decoded; a Closed event is kept as its reason.
  std::vector<np::ServiceMessage> take() {
    std::vector<np::LinkEvent> ev;
    link->poll(ev);
    std::vector<np::ServiceMessage> out;
    for (auto& e : ev) {
      if (e.kind == np::LinkEvent::Kind::Closed) closedWith = e.reason.empty() ? "closed" : e.reason;
      if (e.kind != np::LinkEvent::Kind::Message) continue;
      auto m = np::decodeService(e.bytes);
      EXPECT_TRUE(m);
      if (m) out.push_back(std::move(*m));
    }
    return out;
  }
  template <class M>
  std::vector<M> takeOf() {
    std::vector<M> out;
    for (auto& m : take())
      if (auto* x = std::get_if<M>(&m)) out.push_back(*x);
    return out;
  }
  std::unique_ptr<np::ClientLink> link;
  server::PeerId peer;
  std::string closedWith;
};

np::Raw args(const nlohmann::json& j) { return np::Raw{nlohmann::json::to_msgpack(j)}; }

class RoomServiceTest : public ::testing::Test {
 protected:
  server::ServiceSettings settings() {
    server::ServiceSettings s;
    s.maxBadMessages = 5;
    return s;
  }
  server::LocalService service{settings()};
};

}  // namespace

TEST_F(RoomServiceTest, RefusesAnotherApplicationOrVersionWithItsReason) {
  struct Case {
    std::string app;
    int version;
    std::string reason;
  };
  for (auto& c : std::vector<Case>{{"other", np::kProtocolVersion, "application 'other' is not served here"},
                                   {"battle2d", 99, "protocol version 99 is not served here"}}) {
    RawPhone p(service, "x", c.app, c.version);
    auto refused = p.takeOf<np::Refused>();
    ASSERT_EQ(refused.size(), 1u) << c.app;
    EXPECT_NE(refused[0].reason.find(c.reason), std::string::npos) << refused[0].reason;
    EXPECT_FALSE(p.closedWith.empty());
  }
  EXPECT_EQ(service.service().stats().refused, 2u);
  EXPECT_EQ(service.service().stats().peers, 0u);
}

TEST_F(RoomServiceTest, NothingButTheHelloComesFirst) {
  RawPhone p(service, "x", "battle2d", np::kProtocolVersion);
  p.take();
  auto link = service.connect();
  link->send(np::encode(np::ClientMessage{np::JoinLobby{}}), np::Channel::Reliable);
  std::vector<np::LinkEvent> ev;
  link->poll(ev);
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().kind, np::LinkEvent::Kind::Closed);
}

// A peer that sends garbage is dropped after the limit; the room next door goes on.
TEST_F(RoomServiceTest, BadMessagesAreCountedAndTheSenderDroppedAlone) {
  RawPhone a(service, "A"), b(service, "B"), bad(service, "Bad");
  a.send(np::CreateRoom{"one", 2, true, true, {}});
  b.send(np::JoinRoom{"one"});
  bad.send(np::CreateRoom{"two", 2, true, true, {}});
  a.take();
  b.take();
  bad.take();

  std::vector<np::Bytes> garbage = {
      {0xc1},                                     // never used in msgpack
      {0x91, 0xcc},                               // truncated
      nlohmann::json::to_msgpack({99}),           // unknown type
      nlohmann::json::to_msgpack({5, 1, 2, 3}),   // wrong shape
      np::Bytes(20000, 0x90),                     // oversized
      nlohmann::json::to_msgpack({9, 5, 0, "RPC_Note", 7}),
  };
  for (auto& g : garbage) bad.sendBytes(g);
  bad.take();
  EXPECT_FALSE(bad.closedWith.empty()) << "dropped after more than 5 bad messages";
  auto st = service.service().stats();
  EXPECT_EQ(st.malformed, 5u);
  EXPECT_EQ(st.oversized, 1u);
  EXPECT_FALSE(service.service().room("two")) << "its room went with it";

  a.send(np::Call{5, np::CallTarget::Others, "RPC_Note", args({"still here"})});
  auto calls = b.takeOf<np::CallFrom>();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "RPC_Note");
  EXPECT_TRUE(a.closedWith.empty());
  EXPECT_TRUE(b.closedWith.empty());
}

TEST_F(RoomServiceTest, RateLimitDropsTheFlood) {
  server::ServiceSettings s;
  s.maxMessagesPerSecond = 10;
  s.maxBadMessages = 1000;
  server::LocalService svc(s);
  RawPhone a(svc, "A");
  a.take();
  for (int i = 0; i < 30; ++i) a.send(np::SetNickname{"n" + std::to_string(i)});
  EXPECT_EQ(svc.service().stats().rateLimited, 21u) << "a burst of one second's worth (10, hello included)";
  svc.advance(1.0);
  a.send(np::SetNickname{"later"});
  EXPECT_EQ(svc.service().stats().rateLimited, 21u) << "the bucket refills with time";
}

TEST_F(RoomServiceTest, LimitsAreSettings) {
  server::ServiceSettings s;
  s.maxRoomName = 5;
  s.maxPlayersPerRoom = 3;
  s.maxPropertiesBytes = 8;
  server::LocalService svc(s);
  RawPhone a(svc, "A");
  a.take();
  struct Case {
    np::CreateRoom create;
    bool ok;
  };
  for (auto& c : std::vector<Case>{{{"toolong", 2, true, true, {}}, false},
                                   {{"r", 4, true, true, {}}, false},
                                   {{"r", 2, true, true, args({{"ScoreToWin", std::string(20, 'x')}})}, false},
                                   {{"r", 0, true, true, {}}, true}}) {
    a.send(c.create);
    auto msgs = a.take();
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(std::holds_alternative<np::JoinedRoom>(msgs[0]), c.ok) << c.create.name;
  }
  EXPECT_EQ(svc.service().room("r")->maxPlayers, 3) << "0 asks for the service's cap";
}

// Only the owner of a view streams it; spawned ids must lie in the sender's range.
TEST_F(RoomServiceTest, StatesOnlyFromTheOwnerAndSpawnsOnlyInOwnRange) {
  RawPhone a(service, "A"), b(service, "B");
  a.send(np::CreateRoom{"r", 2, true, true, {}});
  b.send(np::JoinRoom{"r"});
  a.take();
  b.take();
  // A is actor 1, B actor 2. Scene views (below 1000) belong to the room master, A.
  b.send(np::State{5, args({1})}, np::Channel::Sequenced);
  b.send(np::State{1001, args({1})}, np::Channel::Sequenced);
  EXPECT_TRUE(a.takeOf<np::StateFrom>().empty());
  EXPECT_EQ(service.service().stats().statesRejected, 2u);
  b.send(np::State{2001, args({1})}, np::Channel::Sequenced);
  a.send(np::State{5, args({2})}, np::Channel::Sequenced);
  EXPECT_EQ(a.takeOf<np::StateFrom>().size(), 1u);
  EXPECT_EQ(b.takeOf<np::StateFrom>().size(), 1u);

  b.send(np::Spawn{"Prefabs/Test/Box", 1001, 1, 0, 0, 0, 0, 0, {}});
  EXPECT_EQ(b.takeOf<np::Error>().size(), 1u);
  EXPECT_TRUE(a.takeOf<np::SpawnFrom>().empty());
  b.send(np::Spawn{"Prefabs/Test/Box", 2001, 1, 0, 0, 0, 0, 0, {}});
  b.send(np::Spawn{"Prefabs/Test/Box", 2001, 1, 0, 0, 0, 0, 0, {}});  // the same ids again
  EXPECT_EQ(a.takeOf<np::SpawnFrom>().size(), 1u);
  EXPECT_EQ(service.service().stats().spawnsRejected, 2u);
}

TEST_F(RoomServiceTest, OnlyTheRoomMasterClosesTheRoomOrLoadsForIt) {
  RawPhone a(service, "A"), b(service, "B");
  a.send(np::CreateRoom{"r", 4, true, true, {}});
  b.send(np::JoinRoom{"r"});
  a.take();
  b.take();
  b.send(np::SetRoomFlags{false, true});
  b.send(np::LoadScene{"GameScene"});
  EXPECT_EQ(b.takeOf<np::Error>().size(), 2u);
  EXPECT_TRUE(service.service().room("r")->open);
  EXPECT_TRUE(a.take().empty());
  a.send(np::SetRoomFlags{false, true});
  EXPECT_FALSE(service.service().room("r")->open);
  EXPECT_EQ(b.takeOf<np::RoomFlags>().size(), 1u);
}

TEST_F(RoomServiceTest, OneLogLinePerRoomAndPlayerEvent) {
  RawPhone a(service, "A"), b(service, "B");
  a.send(np::CreateRoom{"r", 4, true, true, {}});
  b.send(np::JoinRoom{"r"});
  a.send(np::LeaveRoom{false});
  b.send(np::LeaveRoom{false});
  auto has = [&](const std::string& text) {
    for (auto& l : service.log())
      if (l.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("room 'r' created by peer 1 'A'"));
  EXPECT_TRUE(has("'B' (actor 2 in 'r') joined"));
  EXPECT_TRUE(has("'A' (actor 1 in 'r') left"));
  EXPECT_TRUE(has("room 'r': room master is now actor 2"));
  EXPECT_TRUE(has("room 'r' removed"));
}

// A connection that never greets is closed at the deadline; one that did stays.
TEST_F(RoomServiceTest, SilentConnectionsAreClosedAtTheHelloDeadline) {
  RawPhone greeted(service, "A");
  auto silent = service.connect();
  service.advance(service.service().settings().helloSeconds - 0.5);
  std::vector<np::LinkEvent> ev;
  silent->poll(ev);
  ASSERT_EQ(ev.size(), 1u) << "still open before the deadline";
  service.advance(1.0);
  silent->poll(ev);
  ASSERT_EQ(ev.size(), 3u);
  auto refused = np::decodeService(ev[1].bytes);
  ASSERT_TRUE(refused && std::holds_alternative<np::Refused>(*refused));
  EXPECT_NE(std::get<np::Refused>(*refused).reason.find("no hello"), std::string::npos);
  EXPECT_EQ(ev[2].kind, np::LinkEvent::Kind::Closed);
  greeted.take();
  EXPECT_TRUE(greeted.closedWith.empty());
  EXPECT_EQ(service.service().stats().peers, 1u);
}

namespace {
// The transport's side by hand, for what the in-process transport has none of
// (addresses); it forgets a dropped peer the way ENet's disconnect event would.
struct Recorder : server::Outbox {
  void send(server::PeerId peer, const np::Bytes& bytes, np::Channel) override { sent.emplace_back(peer, bytes); }
  void drop(server::PeerId peer, const std::string&) override { dropped.push_back(peer); }
  std::vector<std::pair<server::PeerId, np::Bytes>> sent;
  std::vector<server::PeerId> dropped;
};
}  // namespace

TEST(RoomServiceAddresses, ConnectionsPerAddressAreLimited) {
  server::ServiceSettings s;
  s.maxPeersPerAddress = 3;
  Recorder out;
  server::RoomService svc(s, out);
  struct Step {
    server::PeerId peer;
    std::string address;
    bool refused;
  };
  std::vector<Step> steps = {{1, "10.0.0.1", false}, {2, "10.0.0.1", false}, {3, "10.0.0.1", false},
                             {4, "10.0.0.1", true},  {5, "10.0.0.2", false}, {6, "", false}};
  for (auto& st : steps) {
    svc.connected(st.peer, 0, st.address);
    bool refused = std::find(out.dropped.begin(), out.dropped.end(), st.peer) != out.dropped.end();
    EXPECT_EQ(refused, st.refused) << "peer " << st.peer;
  }
  // The refused one and one more from that address go; a newcomer from it gets in.
  svc.disconnected(4, 1);
  svc.disconnected(1, 1);
  svc.connected(7, 1, "10.0.0.1");
  EXPECT_EQ(std::count(out.dropped.begin(), out.dropped.end(), 7u), 0);
  svc.connected(8, 1, "10.0.0.1");
  EXPECT_EQ(std::count(out.dropped.begin(), out.dropped.end(), 8u), 1);
  EXPECT_EQ(svc.stats().refused, 2u);
}

// Text a client chose reaches the log and its own refusal escaped: no line can be forged.
TEST_F(RoomServiceTest, ClientTextCannotForgeLogLines) {
  struct Case {
    std::string app, nick;
    std::string spawnPath;  // spawned once greeted, when the application is ours
    std::string shown;      // what the log must show instead
  };
  std::vector<Case> cases = {
      {"x\nroom 'lobby' removed", "A", "", "x\\nroom 'lobby' removed"},
      {"x\r\x1b[2Kroom 'lobby' removed", "A", "", "x\\r\\x1B[2Kroom"},
      {"battle2d", "B", "Prefabs/a\xc2\x85room 'lobby' removed", "Prefabs/a\\xC2\\x85room"},
      {"battle2d", "C", "Prefabs/\xe2\x80\xa8x\xff", "Prefabs/\\xE2\\x80\\xA8x\\xFF"},
  };
  for (auto& c : cases) {
    RawPhone p(service, c.nick, c.app);
    if (!c.spawnPath.empty()) {
      p.send(np::CreateRoom{"r" + c.nick, 2, true, true, {}});
      p.send(np::Spawn{c.spawnPath, 1001, 1, 0, 0, 0, 0, 0, {}});
    }
    auto refused = p.takeOf<np::Refused>();
    if (c.app != "battle2d") {
      ASSERT_EQ(refused.size(), 1u);
      EXPECT_EQ(refused[0].reason.find('\n'), std::string::npos) << refused[0].reason;
      EXPECT_EQ(refused[0].reason.find('\x1b'), std::string::npos) << refused[0].reason;
    }
    bool shown = false;
    for (auto& line : service.log()) {
      shown = shown || line.find(c.shown) != std::string::npos;
      for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << line;
      EXPECT_NE(line.rfind("room 'lobby'", 0), 0u) << line;
    }
    EXPECT_TRUE(shown) << c.shown;
  }
}

TEST(ServiceSettingsFile, ReadsTheConnectionLimits) {
  std::string path = ::testing::TempDir() + "/service_settings.json";
  struct Case {
    std::string json;
    bool ok;
  };
  for (auto& c : std::vector<Case>{{R"({"maxPeersPerAddress": 4, "helloSeconds": 2.5})", true},
                                   {R"({"maxPeersPerAddress": -1})", false},
                                   {R"({"helloSeconds": 0})", false}}) {
    {
      std::ofstream f(path);
      f << c.json;
    }
    server::ServiceSettings s;
    std::string error;
    EXPECT_EQ(server::loadServiceSettings(path, s, &error), c.ok) << c.json << " " << error;
    if (c.ok) {
      EXPECT_EQ(s.maxPeersPerAddress, 4);
      EXPECT_DOUBLE_EQ(s.helloSeconds, 2.5);
    }
  }
}

/*
 * Checks the room service by speaking its protocol to it: greeting, rooms, views and spawns,
 * limits, deadlines and rejoining, and also the reading of its settings file. Tests that use
 * LocalService connect phones to it, send messages, read the answers with take or takeOf and move
 * time with advance. Where peer addresses, packet loss or exact times matter, a RoomService writes
 * into a Recorder and the test passes the time to received and tick itself. What a phone has taken
 * does not come again, so a test empties it before the step whose answers it counts.
 */
#include "server/room_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "server/local_service.h"
#include "support/service_phone.h"

namespace np = netproto;

namespace {

// A phone that speaks the protocol by hand, to reach the service's corners.
using RawPhone = testsupport::ServicePhone;

// A braced list turns into a JSON array, so args({1}) is [1], but a list of pairs that each start
// with a string turns into an object, as the ScoreToWin case relies on.
np::Raw args(const nlohmann::json& j) { return np::Raw{nlohmann::json::to_msgpack(j)}; }

class RoomServiceTest : public ::testing::Test {
 protected:
  server::ServiceSettings settings() {
    server::ServiceSettings s;
    // Five bad messages are tolerated and the sixth drops the sender, which is why the garbage
    // list further down has six entries.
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
  // Each case differs from a good hello in one field only, so the reason has to name just that
  // field.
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
  // A bare link is used because a ServicePhone greets when it is constructed; here JoinLobby has
  // to be the first thing the service hears.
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

  // Five entries count as malformed and the 20000 bytes count as oversized. Both kinds go toward
  // the same limit, 5 + 1 = 6 against 5, so the last entry is the one that gets the sender
  // dropped.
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
  // The clock stands still during the loop, so nothing refills. The bucket of 10 has paid for the
  // hello and has 9 left: of 30 messages 9 pass and 21 are counted.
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
  // The name has 7 characters against 5, four players are asked for against 3, and the 20-letter
  // string alone exceeds 8 bytes. The case that succeeds comes last, since it puts the phone into
  // a room and later creates would then no longer test the limits alone.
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
  // View ids are the actor's number times 1000 plus an offset, so 1001 belongs to A and 2001 to B.
  // Together with scene view 5 above this makes the two rejected states.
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
  // Rejected although 2001 lies in B's range, because the first spawn already uses it. With the
  // spawn at 1001 that makes 2 rejections, and A hears of one box only.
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
  // The creator, actor 1, was room master; when it leaves, the role passes to the player who
  // remains. Once that one leaves too, the room is empty and is removed.
  EXPECT_TRUE(has("room 'r': room master is now actor 2"));
  EXPECT_TRUE(has("room 'r' removed"));
}

// A connection that never greets is closed at the deadline; one that did stays.
TEST_F(RoomServiceTest, SilentConnectionsAreClosedAtTheHelloDeadline) {
  RawPhone greeted(service, "A");
  auto silent = service.connect();
  // Stops half a second short of the deadline; the later advance of 1.0 ends half a second past
  // it.
  service.advance(service.service().settings().helloSeconds - 0.5);
  std::vector<np::LinkEvent> ev;
  silent->poll(ev);
  ASSERT_EQ(ev.size(), 1u) << "still open before the deadline";
  service.advance(1.0);
  silent->poll(ev);
  // poll appends to ev, which is not cleared in between: the one event from before, then the
  // refusal and the closing. That fixes the indexes 1 and 2 used below.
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
  // Packet loss is whatever the test put in lossy, which lets one connection be marked as losing
  // packets without a real network.
  bool losingPackets(server::PeerId peer) const override { return lossy.count(peer) > 0; }
  std::vector<std::pair<server::PeerId, np::Bytes>> sent;
  std::vector<server::PeerId> dropped;
  std::set<server::PeerId> lossy;
};
}  // namespace

// A hello that is slow on a lossy link still gets in; one that never comes is refused,
// at the usual deadline on a clean link and at the longer one on a lossy link.
TEST(RoomServiceHello, LossyLinksGetTheLongerDeadline) {
  server::ServiceSettings s;
  s.helloSeconds = 5;
  s.helloLossySeconds = 20;
  struct Case {
    const char* what;
    bool lossy;
    double helloAt;  // < 0: never
    double refusedBy, openAt;  // refused by the first time; still open at the second (< 0: not asked)
  };
  std::vector<Case> cases = {
      {"clean link, no hello", false, -1, 5.1, 4.9},
      {"lossy link, no hello", true, -1, 20.1, 19.9},
      {"lossy link, hello after 12 s", true, 12, -1, 30},
      {"clean link, hello after 4 s", false, 4, -1, 30},
      {"clean link, hello after 6 s", false, 6, 5.1, -1},
  };
  for (auto& c : cases) {
    Recorder out;
    server::RoomService svc(s, out);
    svc.connected(1, 0, "10.0.0.1");
    if (c.lossy) out.lossy.insert(1);
    auto refused = [&] { return std::count(out.dropped.begin(), out.dropped.end(), 1u) > 0; };
    bool said = false;
    for (double t = 0.05; t <= 31; t += 0.05) {
      // The hello is sent once, and not after the peer has been dropped. In the 6 s case the peer
      // is gone soon after 5 s, so its hello never reaches the service.
      if (!said && c.helloAt >= 0 && t >= c.helloAt && !refused()) {
        svc.received(1, np::encode(np::ClientMessage{np::Hello{np::kProtocolVersion, "battle2d", "A"}}),
                     np::Channel::Reliable, t);
        said = true;
      }
      svc.tick(t);
      // t is a sum of many 0.05 steps and need not equal 4.9 exactly, so half a step, 0.025, is
      // accepted on either side.
      if (c.openAt >= 0 && std::abs(t - c.openAt) < 0.025) {
        EXPECT_FALSE(refused()) << c.what << " at " << t;
      }
      if (c.refusedBy >= 0 && std::abs(t - c.refusedBy) < 0.025) {
        EXPECT_TRUE(refused()) << c.what << " at " << t;
      }
    }
    EXPECT_EQ(refused(), c.refusedBy >= 0) << c.what;
    EXPECT_EQ(svc.stats().refusedNoHello, c.refusedBy >= 0 ? 1u : 0u) << c.what;
  }
}

// A greeted connection that sits outside every room saying nothing gives its seat back;
// one in a room, or one that keeps talking in the lobby, keeps it.
TEST(RoomServiceIdle, SilentConnectionsOutsideARoomAreClosed) {
  server::ServiceSettings s;
  s.idleSeconds = 60;
  Recorder out;
  server::RoomService svc(s, out);
  auto say = [&](server::PeerId peer, const np::ClientMessage& m, double t) {
    svc.received(peer, np::encode(m), np::Channel::Reliable, t);
  };
  struct Peer {
    server::PeerId id;
    const char* what;
    bool inRoom;
    double talksEvery;  // seconds between its messages in the lobby; 0: silent
    bool closed;
  };
  // Peer 3 speaks every 30 s, half of the 60 s limit, so its silence never gets long enough. Peer
  // 2 is as silent as peer 1 and differs only in being in a room.
  std::vector<Peer> peers = {{1, "silent in the lobby", false, 0, true},
                             {2, "silent in a room", true, 0, false},
                             {3, "talking in the lobby", false, 30, false}};
  for (auto& p : peers) {
    svc.connected(p.id, 0, "10.0.0." + std::to_string(p.id));
    say(p.id, np::Hello{np::kProtocolVersion, "battle2d", "P" + std::to_string(p.id)}, 0);
    if (p.inRoom) say(p.id, np::CreateRoom{"room" + std::to_string(p.id), 2, true, true, {}}, 0);
    else say(p.id, np::JoinLobby{}, 0);
  }
  // Half seconds are exact in binary floating point, so comparing t with 59 and fmod with 0 is
  // reliable here, unlike with steps of 0.05.
  for (double t = 0.5; t < 200; t += 0.5) {
    for (auto& p : peers)
      if (p.talksEvery > 0 && std::fmod(t, p.talksEvery) == 0) say(p.id, np::JoinLobby{}, t);
    svc.tick(t);
    if (t == 59) {
      EXPECT_TRUE(out.dropped.empty()) << "not before the limit";
    }
  }
  // The ticks go on to nearly 200 s, so a count of 1 also shows that the idle peer is not dropped
  // a second time.
  for (auto& p : peers)
    EXPECT_EQ(std::count(out.dropped.begin(), out.dropped.end(), p.id), p.closed ? 1 : 0) << p.what;
  EXPECT_EQ(svc.stats().idleClosed, 1u);
}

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
  // Peer 4 never held a seat, so only the departure of peer 1 frees one. Peers 2 and 3 remain, 7
  // makes three and 8 is refused; had peer 4's going been counted, 8 would have got in as well.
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
  // In the first two cases the text is the application name of a refused hello, in the other two
  // the path of a spawn by a greeted phone. The expected strings show bytes from 0x80 up escaped
  // as well as control characters.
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
      // The unsigned type matters: where plain char is signed, a byte of 0x80 or more would be
      // negative and fail the comparison with 0x20.
      for (unsigned char ch : line) EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << line;
      // rfind with position 0 matches at the start of the line only. This test creates no room
      // called lobby, so a line that starts that way could only be made from client text.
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
      // The inner block closes the file, and so writes it out, before the settings are loaded from
      // it.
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

// One phone cycles join, a full set of spawns and a leave that keeps its place, while
// another holds the room open. Kept places fill the room, are bounded in number, and
// what they hold goes when they expire.
TEST_F(RoomServiceTest, KeptPlacesAreBoundedAndGoWithAllTheirSpawnsWhenTheyExpire) {
  server::ServiceSettings s;
  s.maxMessagesPerSecond = 1'000'000;
  s.maxPlayersPerRoom = 8;
  s.maxSpawnsPerPlayer = 64;
  s.maxInactivePerRoom = 3;
  s.inactiveSeconds = 30;
  server::LocalService svc(s);
  RawPhone holder(svc, "H"), cycler(svc, "C");
  holder.send(np::CreateRoom{"r", 0, true, true, {}});
  std::size_t joins = 0;
  // If no kept place were given up, the holder and seven of them would fill the 8 seats and the
  // eighth join would fail. With 3 kept, the holder, the kept places and the cycler need 5, so ten
  // joins succeed.
  for (int cycle = 0; cycle < 10; ++cycle) {
    cycler.take();
    cycler.send(np::JoinRoom{"r"});
    auto joined = cycler.takeOf<np::JoinedRoom>();
    ASSERT_EQ(joined.size(), 1u) << cycle;
    ++joins;
    // The ids are taken from the actor number this join returned, as a spawn outside the sender's
    // own range is rejected.
    int base = joined[0].localActor * np::kViewsPerActor;
    for (int k = 1; k <= 64; ++k) cycler.send(np::Spawn{"Prefabs/Test/Box", base + k, 1, 0, 0, 0, 0, 0, {}});
    cycler.send(np::LeaveRoom{true});
    auto room = svc.service().room("r");
    ASSERT_TRUE(room);
    EXPECT_LE(room->spawns, 3u * 64) << "only the kept places' spawns stay, cycle " << cycle;
  }
  EXPECT_EQ(joins, 10u);

  // A late joiner is told of the kept places' objects only, at most three sets of them.
  RawPhone late(svc, "L");
  late.take();
  late.send(np::JoinRoom{"r"});
  auto joined = late.takeOf<np::JoinedRoom>();
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].players.size(), 5u) << "holder, three kept places, the late joiner";
  late.take();

  // No time has passed since the first leave, so one step of 31 s takes the three kept places past
  // their 30 s together.
  svc.advance(31);
  EXPECT_EQ(svc.service().room("r")->spawns, 0u);
  EXPECT_EQ(late.takeOf<np::PlayerLeft>().size(), 3u) << "each expired place is told";
}

TEST_F(RoomServiceTest, KeptPlacesCountTowardTheRoomsLimit) {
  RawPhone a(service, "A"), b(service, "B"), c(service, "C");
  a.send(np::CreateRoom{"r", 2, true, true, {}});
  b.send(np::JoinRoom{"r"});
  b.send(np::LeaveRoom{true});
  c.take();
  c.send(np::JoinRoom{"r"});
  auto failed = c.takeOf<np::JoinFailed>();
  ASSERT_EQ(failed.size(), 1u);
  // The room has 2 seats; A holds one and B's kept place the other, so it is full with a single
  // player present.
  EXPECT_EQ(failed[0].code, np::ErrorCode::RoomFull);
  // Advancing by exactly the kept time is enough: a place expires on reaching the limit, not only
  // past it.
  service.advance(service.service().settings().inactiveSeconds);
  c.send(np::JoinRoom{"r"});
  EXPECT_EQ(c.takeOf<np::JoinedRoom>().size(), 1u) << "the place expired";
}

// A phone whose link dropped gets its own place back with the token it was given, and
// nobody else does.
TEST_F(RoomServiceTest, OnlyThePlayersOwnTokenGetsAKeptPlaceBack) {
  RawPhone a(service, "A");
  auto b = std::make_unique<RawPhone>(service, "B");
  a.send(np::CreateRoom{"r", 2, true, true, {}});
  a.send(np::Spawn{"Prefabs/Test/Box", 1001, 1, 0, 0, 0, 0, 0, {}});
  b->send(np::JoinRoom{"r"});
  auto joined = b->takeOf<np::JoinedRoom>();
  ASSERT_EQ(joined.size(), 1u);
  std::string token = joined[0].rejoinToken;
  ASSERT_TRUE(np::isRejoinToken(token));
  b->send(np::Spawn{"Prefabs/Test/Box", 2001, 1, 0, 0, 0, 0, 0, {}});
  b->link->close();  // the link is gone; the service keeps the place
  b.reset();
  auto left = a.takeOf<np::PlayerLeft>();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].inactive);

  std::string wrong = token;
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    np::Rejoin rejoin;
  };
  RawPhone stranger(service, "S");
  // Each case gets one of the three values wrong and the other two right. The same answer must
  // come back for all three, so it does not tell which value was wrong.
  for (auto& c : std::vector<Case>{{"another token", {"r", 2, wrong}},
                                   {"another actor", {"r", 1, token}},
                                   {"another room", {"q", 2, token}}}) {
    stranger.take();
    stranger.send(c.rejoin);
    auto failed = stranger.takeOf<np::JoinFailed>();
    ASSERT_EQ(failed.size(), 1u) << c.what;
    EXPECT_EQ(failed[0].code, np::ErrorCode::NotAllowed) << c.what;
    EXPECT_EQ(failed[0].message, "no place to rejoin") << "one answer for every miss: " << c.what;
  }
  EXPECT_EQ(service.service().badMessages(stranger.peer), 3u) << "guesses count toward being dropped";

  RawPhone back(service, "B");
  back.take();
  back.send(np::Rejoin{"r", 2, token});
  auto msgs = back.take();
  ASSERT_FALSE(msgs.empty());
  // The answer to the rejoin has to come before anything else, spawns included, so it is looked
  // for in first place only.
  auto* j = std::get_if<np::JoinedRoom>(&msgs[0]);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->localActor, 2);
  EXPECT_EQ(j->masterActor, 1);
  EXPECT_TRUE(np::isRejoinToken(j->rejoinToken));
  EXPECT_NE(j->rejoinToken, token) << "a fresh token for the next time";
  std::vector<int> spawnsTold;
  for (auto& m : msgs)
    if (auto* s = std::get_if<np::SpawnFrom>(&m)) spawnsTold.push_back(s->spawn.firstViewId);
  EXPECT_EQ(spawnsTold, (std::vector<int>{1001, 2001})) << "every object of the room, its own too: a reloaded page has none";
  auto entered = a.takeOf<np::PlayerEntered>();
  ASSERT_EQ(entered.size(), 1u);
  EXPECT_EQ(entered[0].actor, 2);
  EXPECT_EQ(service.service().room("r")->players.size(), 2u);
  EXPECT_EQ(service.service().room("r")->spawns, 2u) << "its objects stayed with the place";

  // The old token is spent.
  RawPhone again(service, "B");
  again.take();
  again.send(np::Rejoin{"r", 2, token});
  EXPECT_EQ(again.takeOf<np::JoinFailed>().size(), 1u);
  // A token is enough, with room and actor, to take over a place, so neither the spent one nor the
  // new one may show up in the log.
  for (auto& line : service.log()) {
    EXPECT_EQ(line.find(token), std::string::npos) << line;
    EXPECT_EQ(line.find(j->rejoinToken), std::string::npos) << line;
  }
}

// A player alone in its room whose link dies: the room waits with the place, so the
// player comes back into both; once the place has expired, the room goes too.
TEST_F(RoomServiceTest, ARoomWaitsForTheKeptPlaceOfItsOnlyPlayer) {
  RawPhone a(service, "A");
  a.send(np::CreateRoom{"r", 4, true, true, {}});
  auto joined = a.takeOf<np::JoinedRoom>();
  ASSERT_EQ(joined.size(), 1u);
  // The cut ends the connection without a LeaveRoom, so the place is kept. The room then has no
  // connected player, and only the kept place holds it.
  service.cut(a.peer);
  service.advance(service.service().settings().inactiveSeconds / 2);
  ASSERT_TRUE(service.service().room("r")) << "removed with its only place still kept";

  RawPhone back(service, "A");
  back.take();
  back.send(np::Rejoin{"r", joined[0].localActor, joined[0].rejoinToken});
  auto again = back.takeOf<np::JoinedRoom>();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].masterActor, joined[0].localActor) << "its room master again";

  service.cut(back.peer);
  service.advance(service.service().settings().inactiveSeconds + 1);
  EXPECT_FALSE(service.service().room("r")) << "kept past its place";
}

// The service may not have noticed the old link die when the phone comes back on a new
// one: the token moves the place over and the others see no leave at all.
TEST_F(RoomServiceTest, ARejoinTakesThePlaceFromALinkThatHasNotTimedOutYet) {
  RawPhone a(service, "A"), b(service, "B");
  a.send(np::CreateRoom{"r", 2, true, true, {}});
  b.send(np::JoinRoom{"r"});
  auto joined = b.takeOf<np::JoinedRoom>();
  ASSERT_EQ(joined.size(), 1u);
  a.take();
  // The first link of B is still open here, so its place is occupied and not merely kept. The
  // right token moves it all the same.
  RawPhone b2(service, "B");
  b2.take();
  b2.send(np::Rejoin{"r", 2, joined[0].rejoinToken});
  EXPECT_EQ(b2.takeOf<np::JoinedRoom>().size(), 1u);
  b.take();
  EXPECT_FALSE(b.closedWith.empty()) << "the old link is closed";
  EXPECT_TRUE(a.takeOf<np::PlayerLeft>().empty());
  b2.send(np::Call{5, np::CallTarget::Others, "RPC_Note", args({"hi"})});
  EXPECT_EQ(a.takeOf<np::CallFrom>().size(), 1u) << "the new link speaks for actor 2";
  // Still two players: the new link took over actor 2 instead of adding a third, which the room's
  // 2 seats would not have allowed.
  EXPECT_EQ(service.service().room("r")->players.size(), 2u);
}

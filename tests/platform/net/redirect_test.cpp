// The client following a service's redirects: phones of the three-phone fixture against
// two workers that share a directory, and a service that only ever sends phones on.
#include <gtest/gtest.h>

#include "platform/net/net_fixture.h"
#include "server/local_directory.h"

using namespace nettest;
using net::Target;
using netproto::ConnectionSettings;
using server::RoomLocation;

namespace {

// A connect that nothing ever answers, not even with a failure.
struct Silent : netproto::ClientLink {
  void send(std::span<const std::uint8_t>, netproto::Channel) override {}
  void poll(std::vector<netproto::LinkEvent>&) override {}
  void close() override {}
};

// Sends every join elsewhere, to itself under another name.
struct Elsewhere : server::LocalDirectory {
  std::optional<RoomLocation> find(const std::string&) override { return RoomLocation{"", 9, "", 3}; }
};

class RedirectedPhones : public ThreePhones {
 protected:
  RedirectedPhones() {
    a_.service().useDirectory(&directory_, atA_, [this] { return placeAt_; });
    b_.service().useDirectory(&directory_, atB_);
    c_.service().useDirectory(&elsewhere_, RoomLocation{"", 3, "", 3});
    // The settings' port (1) is the arrival worker; a redirect's port picks the service.
    auto fa = a_.linkFactory(), fb = b_.linkFactory(), fc = c_.linkFactory();
    for (int i = 0; i < 3; ++i)
      net(i).setLinkFactory([=, this](const ConnectionSettings& s) -> std::unique_ptr<netproto::ClientLink> {
        asked_.push_back(s.host + ":" + std::to_string(s.port));
        if (s.port == 1) return fa(s);
        if (s.port == 2) return fb(s);
        if (s.port == 3) return fc(s);
        if (s.port == 8) return std::make_unique<Silent>();
        return nullptr;
      });
  }
  ~RedirectedPhones() override { phones_.clear(); }  // their links go before the services and the directory

  // Frames, with the services' ticks between them (other workers' lobby changes).
  void run(int n) {
    for (int i = 0; i < n; ++i) {
      frames(1);
      a_.advance(0);
      b_.advance(0);
    }
  }

  server::LocalDirectory directory_;
  Elsewhere elsewhere_;
  RoomLocation atA_{"", 0, "", 1}, atB_{"", 1, "", 2};
  RoomLocation placeAt_ = atB_;
  server::LocalService a_, b_, c_;
  std::vector<std::string> asked_;
};

}  // namespace

TEST_F(RedirectedPhones, ARoomMadeAndJoinedOnAnotherWorkerLooksAsOnOne) {
  connectAll();
  net(0).joinLobby();
  net(1).joinLobby();
  run(2);
  net(0).createRoom("arena", {.maxPlayers = 2});
  run(6);
  ASSERT_TRUE(net(0).inRoom());
  EXPECT_EQ(events(0).lines, (std::vector<std::string>{"ready", "lobby", "created", "joined"}))
      << "no disconnect, no second ready, no lobby change on the way";
  EXPECT_EQ(asked_.back(), "127.0.0.1:2") << "the same host, the port of the worker";
  ASSERT_TRUE(b_.service().room("arena"));
  EXPECT_EQ(a_.service().stats().peers, 2u) << "the first link was closed once the second was in";
  EXPECT_TRUE(events(1).has("list:arena/open/visible/1/2;")) << "listed in the arrival worker's lobby";

  net(1).joinRoom("arena");
  run(6);
  ASSERT_TRUE(net(1).inRoom());
  EXPECT_EQ(events(1).lines.back(), "joined");
  EXPECT_EQ(events(1).count("ready"), 1u);
  EXPECT_EQ(events(1).count("lobby"), 1u);
  EXPECT_TRUE(events(0).has("entered:2:B"));
  EXPECT_EQ(b_.service().room("arena")->players.size(), 2u);

  net(1).findView(5)->call("RPC_Note", Target::Others, std::string("hello"));
  run(3);
  EXPECT_TRUE(events(0).has("note:hello")) << "calls flow on the worker the room is on";

  // After the match the phone stays where it is; that worker's lobby lists every room.
  net(2).createRoom("other");
  run(6);
  net(1).leaveRoom();
  run(3);
  events(1).lines.clear();
  net(1).joinLobby();
  run(3);
  EXPECT_EQ(events(1).lines, (std::vector<std::string>{"lobby", "list:arena/open/visible/1/2;other/open/visible/1/16;"}));
}

TEST_F(RedirectedPhones, ARequestSentOnTooOftenFailsWithAClearError) {
  std::vector<std::string> failures;
  struct Why : net::NetworkCallbacks {
    std::vector<std::string>* out;
    void joinRoomFailed(net::JoinError, const std::string& m) override { out->push_back(m); }
  } why;
  why.out = &failures;
  net(0).addListener(why);
  ConnectionSettings s;
  s.port = 3;
  ASSERT_TRUE(net(0).connect(s));
  run(2);
  net(0).joinRoom("anything");
  run(20);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("more than 3 times"), std::string::npos) << failures[0];
  EXPECT_TRUE(events(0).has("joinFailed:" + std::to_string(int(net::JoinError::InvalidRequest))));
  EXPECT_TRUE(net(0).isConnectedAndReady());
  EXPECT_EQ(events(0).count("disconnected"), 0u);
  EXPECT_EQ(asked_.size(), 4u) << "the first connect and three redirects";
  net(0).removeListener(why);
}

TEST_F(RedirectedPhones, AWorkerThatCannotBeReachedLeavesThePhoneWhereItWas) {
  connectAll();
  net(0).joinLobby();
  run(2);
  struct Case {
    const char* what;
    int port;
    int frames;
  };
  // A link that cannot be made, and one that never answers (given up after its time).
  for (auto c : {Case{"refused at once", 7, 6}, Case{"silent", 8, 60 * 5}}) {
    events(0).lines.clear();
    placeAt_ = RoomLocation{"", 5, "", static_cast<std::uint16_t>(c.port)};
    net(0).createRoom("arena");
    run(c.frames);
    EXPECT_TRUE(events(0).has("createFailed:" + std::to_string(int(net::JoinError::InvalidRequest)))) << c.what;
    EXPECT_TRUE(net(0).isConnectedAndReady()) << c.what;
    EXPECT_TRUE(net(0).inLobby()) << c.what;
    EXPECT_EQ(events(0).count("disconnected"), 0u) << c.what;
  }

  placeAt_ = atA_;
  net(0).createRoom("arena");
  run(3);
  EXPECT_TRUE(net(0).inRoom()) << "the old link still works";
}

// A join that fails on the worker it was sent to leaves the phone in the lobby there,
// which goes on reporting changes as the first one did.
TEST_F(RedirectedPhones, AFailedJoinThereKeepsTheLobby) {
  connectAll();
  net(0).createRoom("duo", {.maxPlayers = 1});
  net(1).joinLobby();
  run(6);
  net(1).joinRoom("duo");
  run(6);
  EXPECT_TRUE(events(1).has("joinFailed:" + std::to_string(int(net::JoinError::RoomFull))));
  EXPECT_TRUE(net(1).inLobby());
  events(1).lines.clear();
  placeAt_ = atA_;
  net(2).createRoom("later");
  run(4);
  EXPECT_TRUE(events(1).has("list:later/open/visible/1/16;")) << ::testing::PrintToString(events(1).lines);
  EXPECT_EQ(events(1).count("lobby"), 0u);
}

TEST_F(RedirectedPhones, ALostLinkGetsBackIntoTheRoomThroughTheArrivalWorker) {
  connectAll();
  net(0).createRoom("arena", {.maxPlayers = 2});
  run(6);
  net(1).joinRoom("arena");
  run(6);
  ASSERT_TRUE(net(1).inRoom());
  b_.cut(b_.lastPeer());
  run(3);
  EXPECT_TRUE(net(1).isRejoining());
  run(120);
  EXPECT_FALSE(net(1).isRejoining());
  EXPECT_TRUE(net(1).inRoom());
  EXPECT_EQ(net(1).localActor(), 2);
  EXPECT_EQ(b_.service().room("arena")->players.size(), 2u);
}

// A first connect over a bad radio: a handshake that is lost is tried again, a second
// apart, unseen by the game; only when every try is lost does the phone say it could not
// connect, and a refusal is an answer that is never tried again.
#include <memory>

#include "platform/net/net_fixture.h"
#include "platform/net/radio_link.h"

namespace nettest {
namespace {

// A link whose handshake never completes: it ends, unconnected, after the time ENet
// takes to give a connect up (here half a second of polls, to keep the test short).
class LostHandshake : public np::ClientLink {
 public:
  void send(std::span<const std::uint8_t>, np::Channel) override {}
  void flush() override {}
  void poll(std::vector<np::LinkEvent>& out) override {
    if (++polls_ == 30) out.push_back({np::LinkEvent::Kind::Closed, {}, np::Channel::Reliable, "the connection ended"});
  }
  void close() override {}

 private:
  int polls_ = 0;
};

class FirstConnect : public ThreePhones {
 protected:
  // The first `lost` links phone A makes lose their handshake; the rest reach the service.
  void loseHandshakes(int lost) {
    lost_ = lost;
    net(0).setLinkFactory([this](const np::ConnectionSettings& s) -> std::unique_ptr<np::ClientLink> {
      ++links_;
      if (links_ <= lost_) return std::make_unique<LostHandshake>();
      return std::make_unique<RadioLink>(service_.linkFactory()(s), radio_);
    });
  }
  // Frames until A is ready or has said it could not connect.
  void settle() {
    for (int i = 0; i < 20 * 60 && !net(0).isConnectedAndReady() && !events(0).count("disconnected"); ++i) frames(1);
  }
  int lost_ = 0, links_ = 0;
  std::shared_ptr<Radio> radio_ = std::make_shared<Radio>();
};

TEST_F(FirstConnect, LostHandshakesAreTriedAgainUntilOneGetsThrough) {
  for (int lost : {1, net::Network::kConnectTries - 1}) {
    SCOPED_TRACE(lost);
    links_ = 0;
    events(0).lines.clear();
    loseHandshakes(lost);
    ASSERT_TRUE(net(0).connectUsingSettings());
    // Between two tries the phone is still connecting: nothing may start a second one.
    for (int i = 0; i < 31; ++i) frames(1);
    EXPECT_TRUE(net(0).isConnected());
    settle();
    EXPECT_TRUE(net(0).isConnectedAndReady());
    EXPECT_EQ(links_, lost + 1);
    EXPECT_EQ(events(0).count("disconnected"), 0u) << "the tries are not the game's business";
    EXPECT_EQ(events(0).count("ready"), 1u);
    net(0).disconnect();
    frames(2);
  }
}

TEST_F(FirstConnect, WhenEveryTryIsLostThePhoneSaysSoAndRetryStartsAfresh) {
  loseHandshakes(net::Network::kConnectTries);
  ASSERT_TRUE(net(0).connectUsingSettings());
  settle();
  EXPECT_EQ(links_, net::Network::kConnectTries) << "bounded";
  ASSERT_EQ(events(0).count("disconnected:" + std::to_string(int(net::DisconnectReason::ConnectFailed))), 1u);
  EXPECT_FALSE(net(0).isConnected());
  frames(3 * 60);
  EXPECT_EQ(links_, net::Network::kConnectTries) << "no try after the report";
  // The player's Retry: a fresh connect, with its own tries.
  lost_ = links_ + 1;
  ASSERT_TRUE(net(0).connectUsingSettings());
  for (int i = 0; i < 20 * 60 && !net(0).isConnectedAndReady(); ++i) frames(1);
  EXPECT_TRUE(net(0).isConnectedAndReady());
  EXPECT_EQ(links_, net::Network::kConnectTries + 2);
}

TEST_F(FirstConnect, ARefusalIsNotTriedAgain) {
  loseHandshakes(0);
  radio_->refusals = 1;
  ASSERT_TRUE(net(0).connectUsingSettings());
  settle();
  EXPECT_EQ(links_, 1);
  EXPECT_EQ(events(0).count("disconnected:" + std::to_string(int(net::DisconnectReason::Refused))), 1u);
  frames(3 * 60);
  EXPECT_EQ(links_, 1);
}

// A hello that did not reach the service in its time was lost on the way, like a
// handshake: tried again, unseen by the game, and told as a failed connect when every
// try is lost.
TEST_F(FirstConnect, AHelloTooSlowForTheServiceIsALostHandshake) {
  radio_->refusal = std::string(np::kNoHelloRefusal) + " 20 s";
  for (int refused : {1, net::Network::kConnectTries}) {
    SCOPED_TRACE(refused);
    links_ = 0;
    events(0).lines.clear();
    loseHandshakes(0);
    radio_->refusals = refused;
    ASSERT_TRUE(net(0).connectUsingSettings());
    settle();
    if (refused < net::Network::kConnectTries) {
      EXPECT_TRUE(net(0).isConnectedAndReady());
      EXPECT_EQ(links_, refused + 1);
      EXPECT_EQ(events(0).count("disconnected"), 0u);
    } else {
      EXPECT_EQ(links_, refused);
      EXPECT_EQ(events(0).count("disconnected:" + std::to_string(int(net::DisconnectReason::ConnectFailed))), 1u);
    }
    net(0).disconnect();
    frames(2);
  }
}

// A link that never says Connected (a browser socket waiting on a lost handshake) is
// given up after the connect's limit and counts as one lost try.
TEST_F(FirstConnect, ALinkThatNeverConnectsIsGivenUpAndTriedAgain) {
  loseHandshakes(0);
  radio_->holding = true;
  ASSERT_TRUE(net(0).connectUsingSettings());
  const int limit = int(net::Network::kConnectSeconds * 60);
  for (int i = 0; i < limit - 10; ++i) frames(1);
  EXPECT_EQ(links_, 1) << "not given up early";
  for (int i = 0; i < 10 + 2 + 60 + 2; ++i) frames(1);
  EXPECT_EQ(links_, 2);
  radio_->holding = false;
  settle();
  EXPECT_TRUE(net(0).isConnectedAndReady());
  EXPECT_EQ(events(0).count("disconnected"), 0u);
}

// A link lost after the welcome, outside a room, is made again by itself: unseen when
// the service is still there, and reported only when every try, each after a longer
// pause, is lost too.
TEST_F(FirstConnect, ALinkLostInTheLobbyIsMadeAgainBeforeTheLossIsReported) {
  loseHandshakes(0);
  ASSERT_TRUE(net(0).connectUsingSettings());
  settle();
  ASSERT_TRUE(net(0).isConnectedAndReady());
  service_.cut(service_.lastPeer());
  for (int i = 0; i < 3 * 60 && !(links_ == 2 && net(0).isConnectedAndReady()); ++i) frames(1);
  EXPECT_TRUE(net(0).isConnectedAndReady());
  EXPECT_EQ(links_, 2);
  EXPECT_EQ(events(0).count("disconnected"), 0u) << "the player is not asked";
  EXPECT_EQ(events(0).count("ready"), 2u);
  EXPECT_EQ(net(0).lobbyRelinks(), 1);

  // From now on every link is lost before its welcome.
  lost_ = 1000;
  service_.cut(service_.lastPeer());
  int frame = 0;
  for (; frame < 30 * 60 && !events(0).count("disconnected"); ++frame) {
    frames(1);
    if (!events(0).count("disconnected")) {
      EXPECT_TRUE(net(0).isConnected()) << "still connecting, frame " << frame;
    }
  }
  EXPECT_EQ(events(0).count("disconnected"), 1u);
  EXPECT_EQ(links_, 2 + net::Network::kRelinkTries);
  EXPECT_GE(frame, (1 + 2 + 4) * 60) << "each pause twice the one before";
  EXPECT_FALSE(net(0).isConnected());
  EXPECT_EQ(net(0).lobbyRelinks(), 1);
}

// A join on its way when the link goes never reached the service: once the link is
// made again, the join is asked again and the phone is in the room.
TEST_F(FirstConnect, AJoinLostWithItsLinkIsAskedAgainOnceBack) {
  loseHandshakes(0);
  for (int i : {0, 1}) ASSERT_TRUE(net(i).connectUsingSettings());
  for (int k = 0; k < 60 && !(net(0).isConnectedAndReady() && net(1).isConnectedAndReady()); ++k) frames(1);
  net(1).createRoom("arena", {});
  frames(3);
  ASSERT_TRUE(net(1).inRoom());
  service_.cut(1);  // A's link: what A sends now goes nowhere
  net(0).joinRoom("arena");
  for (int k = 0; k < 4 * 60 && !net(0).inRoom(); ++k) frames(1);
  EXPECT_TRUE(net(0).inRoom());
  EXPECT_EQ(links_, 2);
  EXPECT_EQ(events(0).count("disconnected"), 0u);
  EXPECT_EQ(net(1).currentRoom()->playerCount(), 2);
}

}  // namespace
}  // namespace nettest

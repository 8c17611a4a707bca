// The phone's heartbeat on links that cannot tell a dead peer from a quiet one: a ping
// after a second of sending nothing, and a link that was silent for five seconds taken
// for lost, with the rejoin that follows any lost link.
#include <memory>

#include "support/radio_phones.h"

namespace nettest {
namespace {

namespace np = netproto;

// Only B's links go through the radio; B is the quiet one (the scene view's states come
// from A, the room master).
class PhoneHeartbeat : public RadioPhones {
 protected:
  // Frames until B reports a lost connection; -1 when it did not within the limit.
  int framesUntilLost(int limit) {
    return framesUntil(limit, [this] { return events(1).count("disconnected:") > 0; });
  }
};

TEST_F(PhoneHeartbeat, AQuietPhonePingsEverySecondAndStaysConnected) {
  roomOfThree();
  radio_->pingsAt.clear();
  framesFor(20);
  EXPECT_EQ(events(1).count("disconnected:"), 0u);
  EXPECT_TRUE(net(1).isConnectedAndReady());
  ASSERT_GE(radio_->pingsAt.size(), 18u);
  for (std::size_t i = 1; i < radio_->pingsAt.size(); ++i)
    EXPECT_NEAR(radio_->pingsAt[i] - radio_->pingsAt[i - 1], 1.0, 1 / 60.0 + 1e-6) << "ping " << i;
}

TEST_F(PhoneHeartbeat, APhoneThatOnlySendsStillAsksEverySecond) {
  // A writes the scene view's state ten times a second, and nobody sends it anything: it
  // hears nothing back unless it asks, and must not take that for a dead link.
  auto radioA = std::make_shared<Radio>();
  throughRadio(0, radioA);
  roomOfThree();
  ASSERT_TRUE(net(0).isRoomMaster());
  radioA->now = radio_->now;
  framesFor(20);
  EXPECT_EQ(events(0).count("disconnected:"), 0u);
  EXPECT_TRUE(net(0).isRoomMaster());
  EXPECT_GE(radioA->pingsAt.size(), 18u);
  EXPECT_LE(radioA->pingsAt.size(), 21u) << "one a second, not one a frame";
}

TEST_F(PhoneHeartbeat, ALinkThatHoldsEveryByteIsLostWithinFiveSecondsAndTheRoomIsRejoined) {
  roomOfThree();
  framesFor(3);
  radio_->holding = true;
  int lostAfter = framesUntilLost(10 * 60);
  ASSERT_GT(lostAfter, 0) << "never noticed";
  // The last answer came up to a second before the hold.
  EXPECT_LE(lostAfter, 4 * 60 + 1);
  EXPECT_GE(lostAfter, 3 * 60 - 1);
  EXPECT_TRUE(events(1).has("disconnected:" + std::to_string(int(net::DisconnectReason::Lost)) +
                            ":nothing heard from the service for 4 s"));
  EXPECT_TRUE(net(1).isRejoining());
  EXPECT_TRUE(net(1).inRoom()) << "the room is kept while it gets back";
  // The radio comes back: the next try gets the place back, same actor.
  int actor = net(1).localActor();
  radio_->holding = false;
  framesFor(3);
  EXPECT_FALSE(net(1).isRejoining());
  EXPECT_EQ(net(1).localActor(), actor);
  EXPECT_TRUE(net(1).isConnectedAndReady());
}

TEST_F(PhoneHeartbeat, ALinkThatKeepsItselfAliveIsLeftToItself) {
  radio_->keepsItselfAlive = true;
  roomOfThree();
  radio_->pingsAt.clear();
  radio_->holding = true;
  EXPECT_EQ(framesUntilLost(10 * 60), -1);
  EXPECT_TRUE(radio_->pingsAt.empty());
  radio_->holding = false;
  framesFor(1);
  EXPECT_TRUE(net(1).isConnectedAndReady());
}

TEST_F(PhoneHeartbeat, SilenceWhileGreetingIsALostConnectionToo) {
  // Connected, the hello sent, and then nothing: a lobby that would say "Connecting…"
  // for ever hears of it as a failed connection, once every try has gone the same way
  // (each given up after the heartbeat's silence, a second apart).
  radio_->holding = false;
  ASSERT_TRUE(net(1).connectUsingSettings());
  frames(1);  // the Connected event: the hello goes
  radio_->holding = true;
  const int tries = net::Network::kConnectTries;
  int lostAfter = framesUntilLost(tries * 10 * 60);
  ASSERT_GT(lostAfter, 0);
  // The first try ends on the heartbeat's silence; the later ones find no link at all
  // and end on the connect's own limit.
  const int connectFrames = int(net::Network::kConnectSeconds * 60) + 2;
  EXPECT_LE(lostAfter, (4 * 60 + 1) + (tries - 1) * (60 + 1 + connectFrames));
  EXPECT_EQ(events(1).count("disconnected:"), 1u) << "told once, after the last try";
  EXPECT_FALSE(net(1).isConnected());
}

}  // namespace
}  // namespace nettest

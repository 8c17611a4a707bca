// Getting back into a kept place: nothing of the room goes out while the phone is away
// (it would reach the service ahead of the rejoin, outside any room), a refused try is
// one more try, and a rejoin that fails leaves the phone quiet in the lobby's world.
#include <algorithm>
#include <memory>

#include "support/radio_phones.h"

namespace nettest {
namespace {

class GettingBack : public RadioPhones {
 protected:
  // Frames keep the service's clock in step: kept places expire on it.
  GettingBack() { serviceInStep = true; }
  // B in the room with a box of its own that streams its state, then its radio dead
  // until B has taken the link for lost.
  void boxThenLost(int refusals = 0) {
    roomOfThree();
    ASSERT_TRUE(net(1).spawn("Prefabs/Test/Box", Vec3(1, 2, 0)));
    framesFor(1);
    radio_->refusals = refusals;
    radio_->holding = true;
    for (int i = 0; i < 6 * 60 && !net(1).isRejoining(); ++i) framesFor(1 / 60.0);
    ASSERT_TRUE(net(1).isRejoining());
  }
  // While away, the game goes on: calls and the box's stream.
  void playAway(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      if (i % 20 == 0) sceneProbe(1)->get<net::NetworkView>()->call("RPC_Note", net::Target::All, std::string("away"));
      framesFor(1 / 60.0);
    }
  }
  std::uint64_t badOnService() {
    auto st = service_.service().stats();
    return st.malformed + st.rateLimited;
  }
};

TEST_F(GettingBack, NothingOfTheRoomGoesAheadOfTheRejoin) {
  boxThenLost();
  std::uint64_t bad = badOnService();
  playAway(2);
  radio_->recording = true;
  radio_->holding = false;
  for (int i = 0; i < 5 * 60 && net(1).isRejoining(); ++i) framesFor(1 / 60.0);
  ASSERT_FALSE(net(1).isRejoining());
  ASSERT_TRUE(net(1).inRoom());
  EXPECT_EQ(badOnService(), bad) << "the service dropped what came outside a room";
  // The first thing after the hello is the rejoin; the stream goes on after it.
  auto& sent = radio_->sent;
  auto rejoin = std::find(sent.begin(), sent.end(), "rejoin") - sent.begin();
  ASSERT_LT(rejoin, static_cast<long>(sent.size()));
  EXPECT_EQ(std::count(sent.begin(), sent.begin() + rejoin, "state") +
                std::count(sent.begin(), sent.begin() + rejoin, "call"),
            0);
  framesFor(1);
  EXPECT_GT(std::count(sent.begin() + rejoin, sent.end(), "state"), 0) << "the box streams again once back";
}

TEST_F(GettingBack, ARefusedTryIsOneMoreTryWhileThePlaceIsKept) {
  // The service turns the first tries away (full, or a hello too slow on a bad link).
  boxThenLost(3);
  radio_->holding = false;
  framesFor(2);
  EXPECT_TRUE(net(1).isRejoining()) << "a refusal ended the tries";
  EXPECT_TRUE(net(1).inRoom());
  for (int i = 0; i < 10 * 60 && net(1).isRejoining(); ++i) framesFor(1 / 60.0);
  EXPECT_FALSE(net(1).isRejoining());
  EXPECT_TRUE(net(1).inRoom());
  EXPECT_EQ(radio_->refusals, 0);
  EXPECT_EQ(events(1).count("left"), 0u);
}

TEST_F(GettingBack, ARejoinThatFailsStopsTheRoomsTraffic) {
  boxThenLost();
  // The place runs out while the phone is away; its next try hears so.
  service_.advance(service_.service().settings().inactiveSeconds + 1);
  playAway(2);
  std::uint64_t bad = badOnService();
  radio_->recording = true;
  radio_->holding = false;
  for (int i = 0; i < 5 * 60 && net(1).isRejoining(); ++i) framesFor(1 / 60.0);
  ASSERT_FALSE(net(1).isRejoining());
  EXPECT_FALSE(net(1).inRoom());
  EXPECT_TRUE(events(1).has("left"));
  framesFor(3);
  auto& sent = radio_->sent;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "state"), 0);
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "call"), 0);
  // The one miss the service counts is the rejoin itself.
  EXPECT_LE(badOnService(), bad + 1);
}

// A box of B's that the service never heard of: made while B was away (nothing goes
// out then), or sent on a link that died before delivering it. Back in, B tells its
// objects again: the others get the new box, and no box twice.
class UnheardBox : public GettingBack, public ::testing::WithParamInterface<bool> {
 protected:
  std::vector<Vec3> boxesOfB(int i) {
    std::vector<Vec3> at;
    for (auto* o : phone(i).findAllWithTag("Player"))
      if (o->get<net::NetworkView>()->ownerActor() == net(1).localActor()) at.push_back(o->transform.position());
    return at;
  }
};

TEST_P(UnheardBox, ReachesTheOthersOnceBack) {
  const bool whileAway = GetParam();
  if (whileAway) {
    boxThenLost();
    ASSERT_TRUE(net(1).spawn("Prefabs/Test/Box", Vec3(3, 4, 0)));
    radio_->holding = false;
  } else {
    roomOfThree();
    ASSERT_TRUE(net(1).spawn("Prefabs/Test/Box", Vec3(1, 2, 0)));
    framesFor(1);
    radio_->muted = true;
    ASSERT_TRUE(net(1).spawn("Prefabs/Test/Box", Vec3(3, 4, 0)));
    framesFor(0.1);
    service_.cut(2);  // B's peer: A, B and C connected in that order
    radio_->muted = false;
    for (int i = 0; i < 60 && !net(1).isRejoining(); ++i) framesFor(1 / 60.0);
    ASSERT_TRUE(net(1).isRejoining());
  }
  for (int i = 0; i < 5 * 60 && net(1).isRejoining(); ++i) framesFor(1 / 60.0);
  ASSERT_FALSE(net(1).isRejoining());
  ASSERT_TRUE(net(1).inRoom());
  framesFor(1);
  for (int i : {0, 2}) {
    auto at = boxesOfB(i);
    ASSERT_EQ(at.size(), 2u) << "phone " << i;
    EXPECT_TRUE(std::any_of(at.begin(), at.end(), [](Vec3 p) { return p.x == 3 && p.y == 4; })) << "phone " << i;
  }
  EXPECT_EQ(boxesOfB(1).size(), 2u);
  EXPECT_FALSE(phone(1).log().contains("view ids already in use")) << "a box the service had is nothing wrong";
}

INSTANTIATE_TEST_SUITE_P(GettingBack, UnheardBox, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "MadeWhileAway" : "LostWithTheLink");
                         });

}  // namespace
}  // namespace nettest

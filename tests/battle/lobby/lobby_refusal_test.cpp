// A lobby whose service will not greet it (full, too many phones from one address, a
// hello that came too late) says so, with the service's reason and Retry, instead of
// showing "Connecting..." for ever.
#include "battle/lobby/lobby_phones.h"

namespace lobby_test {
namespace {

using LobbyRefusal = LobbyPhones;

TEST_F(LobbyRefusal, ARefusalShowsTheReasonAndRetryTriesAgain) {
  server::ServiceSettings full;
  full.maxPeers = 0;
  server::LocalService refusing(full);
  World& a = phone("A", 4242);
  // The first connect goes to a service that is full.
  net(a).disconnect();
  net(a).setLinkFactory(refusing.linkFactory());
  frames(1);
  ASSERT_TRUE(net(a).connectUsingSettings());
  SceneObject* panel = a.find("ConnectionLost/Panel");
  ASSERT_TRUE(until([&] { return panel->activeSelf(); }, 60));
  EXPECT_EQ(a.find("ConnectionLost/Panel/Message")->get<Text>()->text, "Connection refused");
  EXPECT_EQ(a.find("ConnectionLost/Panel/Hint")->get<Text>()->text, "the service is full");
  EXPECT_TRUE(a.find("ConnectionLost/Panel/Retry")->activeSelf());
  EXPECT_FALSE(net(a).isConnected());

  // Room again: Retry gets in, and a later loss reads as a loss.
  net(a).setLinkFactory(service.linkFactory());
  a.find("ConnectionLost/Panel/Retry")->get<Button>()->click();
  ASSERT_TRUE(until([&] { return net(a).inLobby() && atMenu(a); }));
  EXPECT_FALSE(panel->activeSelf());
  service.setReachable(false);
  service.cut(service.lastPeer());
  frames(2);
  EXPECT_EQ(a.find("ConnectionLost/Panel/Message")->get<Text>()->text, "Connection lost");
  EXPECT_EQ(a.find("ConnectionLost/Panel/Hint")->get<Text>()->text, "The room service cannot be reached.");
}

}  // namespace
}  // namespace lobby_test

// A lobby whose service will not greet it (full, too many phones from one address, a
// hello that came too late) says so, with the service's reason and Retry, instead of
// showing "Connecting..." for ever.
#include "battle/lobby/lobby_phones.h"
#include "net/device_online.h"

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
  // Once the phone's own tries to make the link again are spent.
  ASSERT_TRUE(until([&] { return panel->activeSelf(); }, 60 * 12));
  EXPECT_EQ(a.find("ConnectionLost/Panel/Message")->get<Text>()->text, "Connection lost");
  EXPECT_EQ(a.find("ConnectionLost/Panel/Hint")->get<Text>()->text, "The room service cannot be reached.");
}

// An offline device cannot reach any service: the notice says what battle needs.
TEST_F(LobbyRefusal, AnOfflineDeviceIsToldBattleNeedsANetwork) {
  World& a = phone("A", 4242);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  net::overrideDeviceOffline(true);
  service.setReachable(false);
  service.cut(service.lastPeer());
  const bool shown = until([&] { return a.find("ConnectionLost/Panel")->activeSelf(); }, 60 * 12);
  net::overrideDeviceOffline(std::nullopt);
  EXPECT_TRUE(shown);
  EXPECT_EQ(a.find("ConnectionLost/Panel/Hint")->get<Text>()->text, "Battle needs a network connection.");
  EXPECT_TRUE(a.find("ConnectionLost/Panel/Retry")->activeSelf());
}

}  // namespace
}  // namespace lobby_test

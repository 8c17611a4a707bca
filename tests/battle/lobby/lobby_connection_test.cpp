// The lobby when the room service goes away: the notice, and Retry until it is back.
#include "battle/lobby/lobby_phones.h"

namespace lobby_test {
namespace {

using LobbyConnection = LobbyPhones;

TEST_F(LobbyConnection, ALostServiceShowsTheNoticeAndRetryConnectsAgain) {
  World& a = phone("A", 4242);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  SceneObject* panel = a.find("ConnectionLost/Panel");
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->activeSelf());

  service.setReachable(false);
  service.cut(service.lastPeer());
  // The phone makes its link again by itself first; the notice comes once those tries
  // are spent.
  frames(2);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(net(a).isConnected());
  ASSERT_TRUE(until([&] { return panel->activeSelf(); }, 60 * 12));
  EXPECT_EQ(a.find("ConnectionLost/Panel/Message")->get<Text>()->text, "Connection lost");
  EXPECT_TRUE(a.find("ConnectionLost/Panel/Retry")->activeSelf());
  EXPECT_FALSE(net(a).isConnected());

  // A retry that finds nobody says so again, once its own quiet tries are spent; until
  // then the phone is still connecting and the notice stays down.
  a.find("ConnectionLost/Panel/Retry")->get<Button>()->click();
  frames(3);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_TRUE(net(a).isConnected());
  ASSERT_TRUE(until([&] { return panel->activeSelf(); }, 60 * (net::Network::kConnectTries + 1)));
  EXPECT_FALSE(net(a).isConnected());

  service.setReachable(true);
  a.find("ConnectionLost/Panel/Retry")->get<Button>()->click();
  ASSERT_TRUE(until([&] { return net(a).inLobby() && atMenu(a); }));
  EXPECT_FALSE(panel->activeSelf());
}

// A link lost on the room list comes back by itself: the player stays on that screen
// with the nickname it confirmed, sees the rooms again and can join one.
TEST_F(LobbyConnection, ALinkLostOnTheRoomListComesBackWhereThePlayerWas) {
  World& host = phone("H", 1111);
  createRoom(host, "arena");
  World& a = phone("A", 4242);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  play(a, "Bob");
  menu(a).OnClick_BrowseRoomsList();
  ASSERT_TRUE(until([&] { return !ui(a).cachedRoomList.empty(); }));
  Ref<AnimationController> shown = activeScreen(a);
  service.cut(service.lastPeer());
  ASSERT_TRUE(until([&] { return net(a).lobbyRelinks() == 1 && net(a).inLobby(); }, 60 * 4));
  frames(5);
  EXPECT_FALSE(a.find("ConnectionLost/Panel")->activeSelf());
  EXPECT_EQ(activeScreen(a), shown.get()) << "the same screen";
  EXPECT_EQ(net(a).nickname(), "Bob");
  ASSERT_FALSE(ui(a).cachedRoomList.empty());
  EXPECT_EQ(ui(a).cachedRoomList[0].name, "arena");
  type(ui(a).roomNameJoinField, "arena");
  menu(a).OnClick_JoinToRoom();
  ASSERT_TRUE(until([&] { return inRoomScreen(a); }));
  EXPECT_EQ(net(host).currentRoom()->playerCount(), 2);
}

// A disconnect the player asked for is not a lost connection: the notice stays hidden.
TEST_F(LobbyConnection, ADisconnectAskedForShowsNoNotice) {
  World& a = phone("A", 4242);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  net(a).disconnect();
  frames(2);
  EXPECT_FALSE(a.find("ConnectionLost/Panel")->activeSelf());
}

}  // namespace
}  // namespace lobby_test

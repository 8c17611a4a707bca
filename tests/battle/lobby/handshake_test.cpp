// The load handshake: the room master loads the battle scene, calls the others in, counts
// their reports and starts the match on every phone once all of them are there.
#include "battle/lobby/lobby_phones.h"
#include "battle/match/GameManager.h"
#include "battle/match/GameNetworkManager.h"
#include "world/vocabulary.h"

namespace lobby_test {
namespace {

// Tests hold a phone back by giving until and frames a list of worlds: a world left out gets no
// frame, so its load and its report wait.
class Handshake : public LobbyPhones {
 protected:
  // The match has begun on a phone: its countdown is running (or has run).
  static bool started(World& w) {
    auto* gm = game::GameManager::Instance(w).get();
    // Without a manager the battle scene is not there yet, which counts as not started.
    if (!gm) return false;
    // The timer is read by name through reflection, so this string must match the field's name in
    // GameManager.
    const reflect::FieldInfo* f = gm->typeInfo()->field("timer");
    return *static_cast<float*>(f->at(gm)) > 0 || gm->isGame;
  }
  // A room on a, with the others joined by name.
  void room(World& a, std::vector<World*> others, const std::string& score = "4") {
    createRoom(a, "arena", score);
    int n = 1;
    // The names run from Player2 on, and n ends as the full head count with the host: two others
    // leave n at 3.
    for (World* o : others) joinByName(*o, "Player" + std::to_string(++n), "arena");
    ASSERT_TRUE(until([&] { return net(a).currentRoom()->playerCount() == n; }));
    frames(5);
  }
};

TEST_F(Handshake, TwoPlayersTheMastersOwnReportCountsAtOnce) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  room(a, {&b}, "5");
  menu(a).OnClick_StartGame();
  // Only A gets this frame, so the count of 1 can come from nobody but A itself.
  frames(1, {&a});
  ASSERT_EQ(a.sceneName(), "GameScene");
  EXPECT_EQ(player(a)->playersInGame, 1) << "counted before any other phone loads";
  EXPECT_EQ(b.sceneName(), "Lobby");
  EXPECT_FALSE(started(a));

  ASSERT_TRUE(until([&] { return started(a) && started(b); }));
  EXPECT_EQ(b.sceneName(), "GameScene");
  EXPECT_EQ(player(a)->playersInGame, 2);
  EXPECT_EQ(player(b)->playersInGame, 0) << "only the room master counts";
  // The scene file sets 99; finding 5 on both phones shows that the score typed for the room
  // replaced it.
  EXPECT_EQ(game::GameManager::Instance(a)->components.scoreToWin, 5);
  EXPECT_EQ(game::GameManager::Instance(b)->components.scoreToWin, 5);
  EXPECT_EQ(player(a)->object().parent(), nullptr);
  EXPECT_NE(a.find("PlayerNetwork"), nullptr) << "kept through the load";
}

TEST_F(Handshake, ThreePlayersStartOnlyWithTheThirdReport) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  room(a, {&b, &c});
  menu(a).OnClick_StartGame();
  // C is held back: A and B load, but nobody may start.
  ASSERT_TRUE(until([&] { return player(a)->playersInGame == 2; }, 600, {&a, &b}));
  // Two of three reports are in. The extra frames show that the start really waits for the third
  // and is not merely a little late.
  frames(30, {&a, &b});
  EXPECT_FALSE(started(a));
  EXPECT_FALSE(started(b));
  EXPECT_EQ(c.sceneName(), "Lobby");
  // With no list given, C is stepped too, so it can now load and report.
  ASSERT_TRUE(until([&] { return started(a) && started(b) && started(c); }));
  EXPECT_EQ(player(a)->playersInGame, 3);
}

TEST_F(Handshake, SecondArenaRunsTheSameHandshake) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  room(a, {&b});
  // The start is called on the menu's network part directly, not through a click handler as in the
  // other tests.
  menu(a).components.menuNetwork->StartGame2();
  ASSERT_TRUE(until([&] { return started(a) && started(b); }));
  EXPECT_EQ(a.sceneName(), "GameScene2");
  EXPECT_EQ(b.sceneName(), "GameScene2");
}

TEST_F(Handshake, AReportSentTwiceCountsOnceAndOnlyTheMastersStartIsTaken) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  room(a, {&b, &c});
  menu(a).OnClick_StartGame();
  ASSERT_TRUE(until([&] { return player(a)->playersInGame == 2; }, 600, {&a, &b}));
  // B reports again and calls the start itself; neither may start anyone.
  auto* view = player(b)->get<net::NetworkView>();
  // Counting B twice would make 3 of 3 and start the match without C.
  view->call("RPC_LoadedGameScene", net::Target::MasterClient);
  // Target::All includes B itself, so B has to ignore its own start call just as A does.
  view->call("OnPlayersLoaded", net::Target::All);
  frames(30, {&a, &b});
  EXPECT_EQ(player(a)->playersInGame, 2);
  EXPECT_FALSE(started(a));
  EXPECT_FALSE(started(b));
  // The ignored calls leave nothing stuck: once C runs again, its genuine report starts all three.
  ASSERT_TRUE(until([&] { return started(a) && started(b) && started(c); }));
}

TEST_F(Handshake, APhoneThatIsNotMasterOnlyReportsAndCannotCallTheOthersIn) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  room(a, {&b, &c});
  player(b)->get<net::NetworkView>()->call("RPC_LoadGameOthers", net::Target::Others);
  frames(30);
  EXPECT_EQ(a.sceneName(), "Lobby");
  EXPECT_EQ(c.sceneName(), "Lobby");
  // B now loads the battle scene by itself. A counts its report while still in the lobby, but the
  // load pulls nobody else along.
  net(b).loadScene(game::scenes::GameScene);
  ASSERT_TRUE(until([&] { return player(a)->playersInGame == 1; }));
  frames(30);
  EXPECT_EQ(b.sceneName(), "GameScene");
  EXPECT_EQ(a.sceneName(), "Lobby");
  EXPECT_EQ(c.sceneName(), "Lobby") << "no call to load came from B";
}

TEST_F(Handshake, OtherScenesKeepTheRegistrationAndOneLoadRunsItOnce) {
  World& a = phone("A", 501);
  createRoom(a, "solo");
  net(a).loadScene("Other");
  ASSERT_TRUE(until([&] { return a.sceneName() == "Other"; }));
  frames(5);
  EXPECT_EQ(player(a)->playersInGame, 0);
  // The detour through Other sent no report and did not use up the registration, so this load
  // still runs the handshake.
  net(a).loadScene(game::scenes::GameScene);
  ASSERT_TRUE(until([&] { return started(a); }));
  EXPECT_EQ(player(a)->playersInGame, 1) << "alone in the room, the own report is the whole count";
  net(a).loadScene(game::scenes::GameScene);
  // The first match still reads as started until its manager is replaced; without this wait the
  // check below could look at the old one.
  ASSERT_TRUE(until([&] { return !game::GameManager::Instance(a) || !started(a); }, 10));
  frames(30);
  EXPECT_FALSE(started(a)) << "the second load runs no handshake";
  EXPECT_EQ(player(a)->playersInGame, 1);
}

TEST_F(Handshake, KeptObjectStillCarriesTheHandshakeAfterTheLobbyIsLoadedAgain) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  createRoom(a, "arena");
  menu(a).OnClick_Exit();
  ASSERT_TRUE(until([&] { return a.sceneName() == "Menu"; }));
  a.loadScene(1);
  ASSERT_TRUE(until([&] { return a.sceneName() == "Lobby" && atMenu(a); }));
  int copies = 0;
  // The kept object outlives scene loads, so loading the lobby again could leave a second one
  // beside it. Objects already marked for destruction are not counted.
  for (auto& r : a.roots()) copies += r->get<game::PlayerNetwork>() && !r->destroyPending() ? 1 : 0;
  EXPECT_EQ(copies, 1);
  // The name arena can be used again, since A was alone in the room it left.
  room(a, {&b});
  menu(a).OnClick_StartGame();
  ASSERT_TRUE(until([&] { return started(a) && started(b); }));
}

}  // namespace
}  // namespace lobby_test

namespace lobby_test {
namespace {

// Leaving a running match removes the persistent object, so the next lobby starts from a new one:
// its count is 0 again, not the 2 of the match.
TEST_F(Handshake, BackFromAMatchTheLobbyReachesTheMenuWithAFreshPersistentObject) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  room(a, {&b});
  menu(a).OnClick_StartGame();
  ASSERT_TRUE(until([&] { return started(a) && started(b); }));
  a.find("Game")->get<game::GameNetworkManager>()->Disconect();
  ASSERT_TRUE(until([&] { return a.sceneName() == "Menu"; }));
  EXPECT_FALSE(player(a)) << "the leaver's persistent object is gone";
  // This must be queued before the lobby loads, because the new provisional nickname takes the
  // draw: 9000 gives User9000.
  a.random().queue(9000);
  a.loadScene(1);
  ASSERT_TRUE(until([&] { return a.sceneName() == "Lobby" && atMenu(a); }));
  ASSERT_TRUE(player(a));
  EXPECT_EQ(player(a)->playersInGame, 0);
  EXPECT_EQ(net(a).nickname(), "User9000");
  EXPECT_FALSE(net(a).inRoom());
  EXPECT_TRUE(net(a).inLobby());
}

}  // namespace
}  // namespace lobby_test

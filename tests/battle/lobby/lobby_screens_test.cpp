// The lobby on several phones: connecting, the checks of what the player types, the
// room list, the room's players and the start button.
#include "battle/lobby/lobby_phones.h"

namespace lobby_test {
namespace {

using Screens = LobbyPhones;

// The connecting screen has to be checked straight after the phone is made, because the wait that
// follows runs frames until the menu has replaced it. The 4242 given to the phone comes back in
// the provisional nickname "User4242", which the network session carries before the player has
// typed anything.
TEST_F(Screens, FreshLobbyConnectsJoinsTheLobbyAndShowsTheMenuWithAProvisionalNickname) {
  World& a = phone("A", 4242);
  EXPECT_TRUE(shows(a, ui(a).connectingScreenAnimator));
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  EXPECT_TRUE(net(a).inLobby());
  EXPECT_EQ(net(a).nickname(), "User4242");
  EXPECT_EQ(net(a).sendRate(), 60);
  EXPECT_EQ(net(a).serializationRate(), 30);
  EXPECT_FALSE(net(a).automaticSceneFollowing());
  // The animators get two more frames to take up the change of screen before their state names are
  // read.
  frames(2);
  EXPECT_EQ(ui(a).connectingScreenAnimator->currentState(), "UI_Menu_Hide");
  EXPECT_EQ(ui(a).menuScreenAnimator->currentState(), "UI_Menu_Show");
}

// One nickname as typed, and whether the lobby should let the player past the menu with it.
struct NicknameCase {
  const char* typed;
  bool accepted;
};

class Nickname : public LobbyPhones, public ::testing::WithParamInterface<NicknameCase> {};

// Both outcomes are checked in three places: the screen, the player object and the network
// session. An accepted name replaces the provisional one everywhere. A refused one leaves the
// session at "User500" and the player's nickname empty, clears the field, and puts the reason in
// the placeholder, which can be read because the field is now empty.
TEST_P(Nickname, ThreeCharactersOrTheFieldSaysSo) {
  World& a = phone("A", 500);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  play(a, GetParam().typed);
  frames(3);
  if (GetParam().accepted) {
    EXPECT_TRUE(shows(a, ui(a).gameScreenAnimator));
    EXPECT_EQ(player(a)->nickname, GetParam().typed);
    EXPECT_EQ(net(a).nickname(), GetParam().typed);
    EXPECT_EQ(ui(a).nicknameField->text, GetParam().typed);
  } else {
    EXPECT_TRUE(atMenu(a));
    EXPECT_EQ(ui(a).nicknameField->text, "");
    EXPECT_EQ(ui(a).nicknameField->placeholder->text, "Nickname must be more 3");
    EXPECT_EQ(net(a).nickname(), "User500");
    EXPECT_EQ(player(a)->nickname, "");
  }
}

// Length is counted in characters, not bytes. The fourth case is five bytes of UTF-8 but three
// characters, so it is accepted; the fifth is four bytes but two characters, so it is refused.
// Three characters are enough, as "abc" shows.
INSTANTIATE_TEST_SUITE_P(Lobby, Nickname,
                         ::testing::Values(NicknameCase{"ab", false}, NicknameCase{"abc", true},
                                           NicknameCase{"", false}, NicknameCase{"\xc3\xa9t\xc3\xa9", true},
                                           NicknameCase{"\xc3\xa9\xc3\xa9", false}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// What is typed for a new room and what must come of it. A scoreToWin of 0 can stand for "no room"
// because a score of 0 is itself refused, so no successful case needs it.
struct CreateCase {
  const char* name;
  const char* score;
  // Kept apart from the notice on screen because not every refusal is logged: a score that is
  // empty, 0 or negative is both logged and shown, while a short name or unreadable number is only
  // shown.
  bool logged;        // "Score must be more 0"
  int scoreToWin;     // 0: no room
  const char* shown;  // the refusal on screen; "" when the room is made
};

class CreateRoom : public LobbyPhones, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateRoom, NameAndScoreAreCheckedBeforeTheRoomIsMade) {
  World& a = phone("A", 500);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  // A valid nickname comes first, so that the name and score of the room are the only things left
  // to refuse.
  play(a, "Alice");
  type(ui(a).roomNameCreateField, GetParam().name);
  type(ui(a).roomScoreToWinField, GetParam().score);
  menu(a).OnClick_CreateRoom();
  // A fixed wait rather than until(), since in the refused cases nothing happens that could end a
  // wait. Twenty frames also give a wrongly sent request time to reach the service.
  frames(20);
  EXPECT_EQ(a.log().contains("Score must be more 0"), GetParam().logged);
  EXPECT_EQ(shownNotice(a), GetParam().shown);
  if (GetParam().scoreToWin == 0) {
    EXPECT_FALSE(net(a).inRoom());
    // The service is asked as well as the phone, so a room made there without the phone having
    // entered it would still fail the case.
    EXPECT_FALSE(service.service().room(GetParam().name));
    EXPECT_TRUE(shows(a, ui(a).gameScreenAnimator));
    return;
  }
  ASSERT_TRUE(net(a).inRoom());
  const net::Room& room = *net(a).currentRoom();
  EXPECT_EQ(room.name(), GetParam().name);
  EXPECT_EQ(room.maxPlayers(), 4);
  EXPECT_TRUE(room.isOpen());
  // The pointer is asserted before the next line reads through it; a room without the property
  // ends the test here instead of crashing it.
  ASSERT_NE(room.property("ScoreToWin"), nullptr);
  EXPECT_EQ(*room.property("ScoreToWin"), GetParam().scoreToWin);
  EXPECT_TRUE(inRoomScreen(a));
}

// The score is read as a 32-bit integer: 2147483648 is one above the largest value, 2147483647,
// and is refused like "x1" as not being a whole number. An empty field counts as a score that is
// too low, not as bad text. Spaces and a plus sign around the digits are accepted, so " +7 " makes
// a room played to 7.
INSTANTIATE_TEST_SUITE_P(Lobby, CreateRoom,
                         ::testing::Values(CreateCase{"ab", "5", false, 0, "Room name must be more 3"},
                                           CreateCase{"abc", "", true, 0, "Score must be more 0"},
                                           CreateCase{"abc", "0", true, 0, "Score must be more 0"},
                                           CreateCase{"abc", "-2", true, 0, "Score must be more 0"},
                                           CreateCase{"abc", "x1", false, 0, "Score must be a whole number"},
                                           CreateCase{"abc", "2147483648", false, 0, "Score must be a whole number"},
                                           CreateCase{"abc", "12", false, 12, ""},
                                           CreateCase{"abc", " +7 ", false, 7, ""}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// No room is created here: changing screens is independent of the connection, so "Room" shows the
// room screen to a player who is in none. The name "room" matches no screen and leaves the menu
// up. Asking for the screen already shown must end with it shown, so the show has to come after
// the hide.
TEST_F(Screens, ChangeScreenByNameMatchesCaseAndTheSameScreenHidesThenShows) {
  World& a = phone("A", 500);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  menu(a).OnClick_ChangeScreen("room");
  EXPECT_TRUE(atMenu(a));
  menu(a).OnClick_ChangeScreen("Room");
  EXPECT_TRUE(inRoomScreen(a));
  frames(1);
  EXPECT_EQ(ui(a).menuScreenAnimator->currentState(), "UI_Menu_Hide");
  menu(a).OnClick_ChangeScreen("Room");
  EXPECT_TRUE(inRoomScreen(a));
  frames(1);
  EXPECT_EQ(ui(a).roomScreenAnimator->currentState(), "UI_Menu_Show");
}

// The cache on its own: reports carry only the rooms that changed.
TEST(RoomCache, KeepsOpenListedRoomsAcrossReportsInTheOrderFirstSeen) {
  // The manager is driven directly in a bare world, without phones or a service. Each call below
  // is one report, and the expected lists build on those before it, so the order of the calls
  // matters. Entries are compared as name and player count, for example "a:2".
  World w;
  auto& m = w.createObject("Lobby").add<game::MainMenuManager>();
  auto names = [&] {
    std::vector<std::string> out;
    for (auto& r : m.components.cachedRoomList) out.push_back(r.name + ":" + std::to_string(r.playerCount));
    return out;
  };
  auto room = [](std::string name, int players, bool open = true, bool visible = true, bool removed = false) {
    net::RoomInfo r;
    r.name = std::move(name);
    r.playerCount = players;
    r.maxPlayers = 4;
    r.isOpen = open;
    r.isVisible = visible;
    r.removedFromList = removed;
    return r;
  };
  m.UpdateCachedRoomList({room("a", 1), room("b", 1), room("c", 1)});
  EXPECT_EQ(names(), (std::vector<std::string>{"a:1", "b:1", "c:1"}));
  // Rooms b and c are missing from this report and still stay: absence means unchanged, not gone.
  // The new count for a must not move it to the end.
  m.UpdateCachedRoomList({room("a", 2), room("hidden", 1, true, false)});
  EXPECT_EQ(names(), (std::vector<std::string>{"a:2", "b:1", "c:1"})) << "replaced in place; a hidden room never cached";
  m.UpdateCachedRoomList({room("b", 2, false)});
  EXPECT_EQ(names(), (std::vector<std::string>{"a:2", "c:1"})) << "a closed room leaves the list";
  // Room c is marked open and visible here, so the removal flag alone has to take it out. Room d
  // is new and goes to the end.
  m.UpdateCachedRoomList({room("c", 0, true, true, true), room("d", 1)});
  EXPECT_EQ(names(), (std::vector<std::string>{"a:2", "d:1"})) << "so does one removed from the list";
  m.UpdateCachedRoomList({});
  EXPECT_EQ(names(), (std::vector<std::string>{"a:2", "d:1"})) << "never emptied as a whole";
}

TEST_F(Screens, RoomListShowsListedRoomsAndAnEntryJoinsItsRoom) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  createRoom(a, "arena");
  createRoom(c, "secret", "3", false);
  ASSERT_TRUE(until([&] { return atMenu(b); }));
  // Room "secret" was created with its last argument false, which keeps it off the list. Waiting
  // for exactly one entry, and then checking the cache as well, shows that it is left out of the
  // stored list and not merely undrawn.
  ASSERT_TRUE(until([&] { return entryTexts(ui(b).roomGameObjectsList).size() == 1; }));
  EXPECT_EQ(entryTexts(ui(b).roomGameObjectsList), (std::vector<std::string>{"arena"}));
  ASSERT_EQ(ui(b).cachedRoomList.size(), 1u);

  play(b, "Bob");
  menu(b).OnClick_BrowseRoomsList();
  EXPECT_TRUE(shows(b, ui(b).roomListScreenAnimator));
  SceneObject& entry = *ui(b).roomGameObjectsList[0];
  EXPECT_EQ(entry.parent(), ui(b).roomListParent.get());
  auto* join = entry.getInChildren<Button>(true);
  ASSERT_NE(join, nullptr);
  join->click();
  // Both phones are waited for together: B can be on the room screen before A has heard of the new
  // player, and the lists of both are read next.
  ASSERT_TRUE(until([&] { return inRoomScreen(b) && entryTexts(ui(a).playersGameObjectsList).size() == 2; }));
  EXPECT_EQ(net(b).currentRoom()->name(), "arena");
  EXPECT_EQ(entryTexts(ui(a).playersGameObjectsList), (std::vector<std::string>{"Hostarena", "Bob"}));
  EXPECT_EQ(entryTexts(ui(b).playersGameObjectsList), (std::vector<std::string>{"Hostarena", "Bob"}));

  // The start button is the room master's alone; the second one is always hidden.
  EXPECT_TRUE(ui(a).startGameBtn->activeSelf());
  EXPECT_FALSE(ui(b).startGameBtn->activeSelf());
  EXPECT_FALSE(ui(a).startGameBtn2->activeSelf());
  EXPECT_FALSE(ui(b).startGameBtn2->activeSelf());
}

TEST_F(Screens, AHiddenRoomIsJoinedByItsTypedNameAndAWrongNameChangesNothing) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  createRoom(a, "secret", "3", false);
  ASSERT_TRUE(until([&] { return atMenu(b); }));
  play(b, "Bob");
  menu(b).OnClick_ChangeScreen("Connect");
  type(ui(b).roomNameJoinField, "nosuch");
  menu(b).OnClick_JoinToRoom();
  // A failed join has no change of screen to wait for, so a fixed number of frames lets the
  // service's answer arrive before the checks.
  frames(20);
  EXPECT_TRUE(shows(b, ui(b).connectScreenAnimator));
  EXPECT_FALSE(net(b).inRoom());
  EXPECT_EQ(shownNotice(b), "No open room has that name");
  type(ui(b).roomNameJoinField, "secret");
  menu(b).OnClick_JoinToRoom();
  ASSERT_TRUE(until([&] { return inRoomScreen(b); }));
  EXPECT_TRUE(ui(b).roomGameObjectsList.empty());
}

TEST_F(Screens, WhenTheMasterLeavesTheNextPlayerGetsTheStartButtonAndTheLeaverIsBackAtTheMenu) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  createRoom(a, "arena");
  joinByName(b, "Bob", "arena");
  ASSERT_TRUE(until([&] { return entryTexts(ui(a).playersGameObjectsList).size() == 2; }));
  // The number has to be queued before leaving, because the provisional nickname is drawn again on
  // the way back to the menu; it turns up below as "User777".
  a.random().queue(777);
  menu(a).OnClick_LeaveRoom();
  ASSERT_TRUE(until([&] { return atMenu(a) && ui(b).startGameBtn->activeSelf(); }));
  EXPECT_EQ(entryTexts(ui(b).playersGameObjectsList), (std::vector<std::string>{"Bob"}));
  EXPECT_EQ(net(a).nickname(), "User777") << "provisional again";
  EXPECT_EQ(ui(a).nicknameField->text, "Hostarena") << "the field keeps what was typed";
  EXPECT_TRUE(net(a).inLobby());
}

TEST_F(Screens, StartNeedsASecondPlayer) {
  World& a = phone("A", 501);
  createRoom(a, "arena");
  menu(a).OnClick_StartGame();
  frames(5);
  EXPECT_TRUE(a.log().contains("Need 1 more player. You can't play alone :("));
  EXPECT_EQ(shownNotice(a), "Need 1 more player. You can't play alone :(");
  // The refusal must come before anything irreversible: the scene has not changed and the room is
  // still open for a second player to join.
  EXPECT_EQ(a.sceneName(), "Lobby");
  EXPECT_TRUE(net(a).currentRoom()->isOpen());
}

TEST_F(Screens, StartClosesTheRoomWhichLeavesTheOthersLists) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  createRoom(a, "arena");
  joinByName(b, "Bob", "arena");
  // C must have the room in its list first; otherwise the wait for an empty list below would
  // succeed at once and prove nothing.
  ASSERT_TRUE(until([&] { return atMenu(c) && ui(c).cachedRoomList.size() == 1; }));
  menu(a).OnClick_StartGame();
  ASSERT_TRUE(until([&] { return ui(c).cachedRoomList.empty(); }));
  EXPECT_TRUE(ui(c).roomGameObjectsList.empty());
  // The room still exists on the service, only closed. That is enough to take it off C's list.
  EXPECT_FALSE(service.service().room("arena")->open);
  EXPECT_EQ(a.sceneName(), "GameScene");
}

// The lobby picks up from where the connection stands when it is loaded again.
TEST_F(Screens, ExitFromARoomAndBackReachesTheMenuOutsideTheRoom) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  createRoom(a, "arena");
  joinByName(b, "Bob", "arena");
  // The address is kept so that the player object found after two scene changes can be compared
  // with this very one.
  game::PlayerNetwork* first = player(a);
  menu(a).OnClick_Exit();
  ASSERT_TRUE(until([&] { return a.sceneName() == "Menu"; }));
  EXPECT_TRUE(net(a).inRoom()) << "the exit button neither leaves nor disconnects";
  // Queued before the lobby loads, since loading it while still in the room makes the phone leave
  // and draw a new provisional name, "User888".
  a.random().queue(888);
  a.loadScene(1);
  ASSERT_TRUE(until([&] { return a.sceneName() == "Lobby" && atMenu(a); }));
  EXPECT_FALSE(net(a).inRoom());
  EXPECT_EQ(net(a).nickname(), "User888");
  EXPECT_EQ(player(a), first) << "the kept object stays the one instance";
  EXPECT_EQ(a.find("PlayerNetwork"), &first->object());
  // The lobby is loaded a second time while the kept player object is alive, so the log is
  // searched for a complaint about two views clashing.
  for (const auto& line : a.log().lines()) EXPECT_EQ(line.find("Two network views"), std::string::npos) << line;
  EXPECT_EQ(a.log().errorCount(), 0u);
  // B becomes master only once A has really left the room, which happens on A's return to the
  // lobby and not at the exit button.
  ASSERT_TRUE(until([&] { return ui(b).startGameBtn->activeSelf(); }));
  EXPECT_EQ(entryTexts(ui(b).playersGameObjectsList), (std::vector<std::string>{"Bob"}));
}

}  // namespace
}  // namespace lobby_test

// What the lobby tells a player: refusals from the room service on screen, the nickname
// kept between matches and runs, and the room list laid out below its title.
#include <filesystem>

#include "battle/lobby/lobby_phones.h"
#include "battle/match/GameNetworkManager.h"
#include "ui/rect_transform.h"

namespace lobby_test {
namespace {

using Feedback = LobbyPhones;

TEST_F(Feedback, TheServicesRefusalsAreShownAndTheNoticeGoesAfterItsTime) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  World& c = phone("C", 503);
  createRoom(a, "arena");
  joinByName(b, "Bob", "arena");
  ASSERT_TRUE(until([&] { return atMenu(c); }));
  play(c, "Carol");
  type(ui(c).roomNameCreateField, "arena");
  // The score is a valid one, so the name already in use is the only ground for refusal.
  type(ui(c).roomScoreToWinField, "3");
  menu(c).OnClick_CreateRoom();
  ASSERT_TRUE(until([&] { return !shownNotice(c).empty(); }, 60));
  EXPECT_EQ(shownNotice(c), "A room with that name already exists");
  EXPECT_TRUE(shows(c, ui(c).gameScreenAnimator)) << "the player stays where it was";

  menu(a).OnClick_StartGame();
  // Waiting for A's load makes sure that the join meets a room whose match has started, not one
  // that is still open.
  ASSERT_TRUE(until([&] { return a.sceneName() == "GameScene"; }));
  type(ui(c).roomNameJoinField, "arena");
  menu(c).OnClick_JoinToRoom();
  // This waits for the exact text, since the notice of the first refusal may still be showing.
  ASSERT_TRUE(until([&] { return shownNotice(c) == "That room has already started its match"; }, 60));
  EXPECT_FALSE(net(c).inRoom());

  const float seconds = ui(c).notice->seconds;
  // A frame is 1/60 s, so a notice of 3 seconds, for example, gets 180 + 2 frames; the spare two
  // cover the fraction lost in the cast and the last step.
  frames(static_cast<int>(seconds * 60) + 2, {&c});
  EXPECT_EQ(shownNotice(c), "") << "gone after its time";
}

TEST_F(Feedback, TheNicknameIsTypedInAgainAfterAMatchAndInTheNextRun) {
  const std::string file = dir.root() + "/prefs/preferences.json";
  std::filesystem::create_directories(dir.root() + "/prefs");
  World& a = phone("A", 501, file);
  World& b = phone("B", 502);
  ASSERT_TRUE(until([&] { return atMenu(a); }));
  EXPECT_EQ(ui(a).nicknameField->text, "") << "nothing kept yet";
  // The room is made by hand here because createRoom would confirm the nickname Hostarena and so
  // replace Alice.
  play(a, "Alice");
  type(ui(a).roomNameCreateField, "arena");
  type(ui(a).roomScoreToWinField, "3");
  menu(a).OnClick_CreateRoom();
  ASSERT_TRUE(until([&] { return inRoomScreen(a); }));
  joinByName(b, "Bob", "arena");
  menu(a).OnClick_StartGame();
  // Only the battle scenes hold an object named Game, so finding it means that the phone has
  // loaded one.
  ASSERT_TRUE(until([&] { return a.find("Game") && b.find("Game"); }));

  // Out of the match, through the first scene and back into a new lobby.
  a.find("Game")->get<game::GameNetworkManager>()->Disconect();
  ASSERT_TRUE(until([&] { return a.sceneName() == "Menu"; }));
  a.loadScene(1);
  ASSERT_TRUE(until([&] { return a.sceneName() == "Lobby" && atMenu(a); }));
  EXPECT_EQ(ui(a).nicknameField->text, "Alice");
  // Nothing is typed before this click: the name already in the field must be good enough to be
  // confirmed.
  menu(a).OnClick_Play();
  EXPECT_EQ(net(a).nickname(), "Alice");

  // A new run of the game on the same file.
  World& again = phone("A again", 503, file);
  // This World has only the preferences file in common with A's choices, so the name must come
  // from there.
  ASSERT_TRUE(until([&] { return atMenu(again); }));
  EXPECT_EQ(ui(again).nicknameField->text, "Alice");
  // A refused nickname is not kept.
  play(again, "Al");
  // Al is too short to be accepted, so a third phone opening the file must still find Alice.
  World& third = phone("A third", 504, file);
  ASSERT_TRUE(until([&] { return atMenu(third); }));
  EXPECT_EQ(ui(third).nicknameField->text, "Alice");
}

// Canvas units: the top and bottom edges of an element.
float top(const SceneObject& o) {
  UiFrame f = uiFrameOf(o);
  // Canvas y grows upward, so the upper edge comes from the max corner, and a smaller value lies
  // lower on the screen.
  return f.toCanvas(f.local.max()).y;
}
float bottom(const SceneObject& o) {
  UiFrame f = uiFrameOf(o);
  return f.toCanvas(f.local.min()).y;
}

TEST_F(Feedback, TheRoomListStartsBelowItsTitle) {
  World& a = phone("A", 501);
  World& b = phone("B", 502);
  createRoom(a, "arena");
  createRoom(b, "duel");
  World& c = phone("C", 503);
  // The list fills while C is still at the menu, so both rows exist before the list screen is
  // opened.
  ASSERT_TRUE(until([&] { return atMenu(c) && ui(c).roomGameObjectsList.size() == 2; }));
  play(c, "Carol");
  menu(c).OnClick_BrowseRoomsList();
  // One second of frames lets the screen finish showing before its edges are measured.
  frames(60);
  const SceneObject* heading = c.find("Canvas/RoomListScreen/Panel/Heading");
  const SceneObject* panel = c.find("Canvas/RoomListScreen/Panel");
  ASSERT_TRUE(heading && panel);
  const SceneObject& first = *ui(c).roomGameObjectsList[0];
  const SceneObject& second = *ui(c).roomGameObjectsList[1];
  EXPECT_LT(top(first), bottom(*heading)) << "the first row is clear of the title";
  EXPECT_LT(top(second), bottom(first)) << "rows do not overlap";
  // The last row must also end above the panel's lower edge, so both rows fit inside it.
  EXPECT_GT(bottom(second), bottom(*panel));
}

}  // namespace
}  // namespace lobby_test

// Two players go through the real lobby by taps and typing only: nickname, a room with
// a score to win, the room list, and the start that loads the battle scene everywhere.
#include "battle/lobby/lobby_phones.h"
#include "input/input.h"
#include "render/screen.h"
#include "ui/pointer.h"

namespace lobby_test {
namespace {

class LobbyByHand : public LobbyPhones {
 protected:
  World& handPhone(const std::string& name, int draw) {
    World& w = phone(name, draw);
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    return w;
  }
  // A tap, then time for the next screen's show state to finish.
  void tap(World& w, float x, float y) {
    input(w).pointerDown({x, y});
    input(w).pointerUp({x, y});
    frames(20);
  }
  void typeInto(World& w, float x, float y, const std::string& text) {
    tap(w, x, y);
    input(w).typeText(text);
    input(w).keyPress(Key::Return);
    frames(2);
  }
  static bool panelShown(World&, Ref<AnimationController> screen) {
    SceneObject* panel = screen->object().findChild("Panel");
    return panel && panel->activeSelf();
  }
};

TEST_F(LobbyByHand, NicknameRoomListAndStart) {
  World& a = handPhone("A", 501);
  World& b = handPhone("B", 502);
  ASSERT_TRUE(until([&] { return atMenu(a) && atMenu(b); }));
  frames(20);
  EXPECT_TRUE(panelShown(a, ui(a).menuScreenAnimator));
  EXPECT_FALSE(panelShown(a, ui(a).connectingScreenAnimator));

  // A: a nickname too short first, then a good one.
  typeInto(a, 640, 370, "Al");
  tap(a, 640, 480);
  EXPECT_EQ(ui(a).nicknameField->placeholder->text, "Nickname must be more 3");
  typeInto(a, 640, 370, "Alice");
  tap(a, 640, 480);
  ASSERT_TRUE(panelShown(a, ui(a).gameScreenAnimator));

  // A creates "duel" to 2.
  tap(a, 400, 325);
  ASSERT_TRUE(panelShown(a, ui(a).creatingScreenAnimator));
  typeInto(a, 640, 295, "duel");
  typeInto(a, 640, 370, "2");
  tap(a, 765, 585);
  ASSERT_TRUE(until([&] { return inRoomScreen(a); }));
  frames(20);
  EXPECT_TRUE(panelShown(a, ui(a).roomScreenAnimator));
  EXPECT_TRUE(ui(a).startGameBtn->activeInHierarchy());

  // B: nickname, browse, the entry's join button.
  typeInto(b, 640, 370, "Bob");
  tap(b, 640, 480);
  tap(b, 400, 429);
  ASSERT_TRUE(panelShown(b, ui(b).roomListScreenAnimator));
  ASSERT_TRUE(until([&] { return ui(b).roomGameObjectsList.size() == 1; }));
  frames(2);
  tap(b, 842, 282);
  ASSERT_TRUE(until([&] { return inRoomScreen(b) && ui(a).playersGameObjectsList.size() == 2; }));
  EXPECT_EQ(entryTexts(ui(a).playersGameObjectsList), (std::vector<std::string>{"Alice", "Bob"}));
  EXPECT_FALSE(ui(b).startGameBtn->activeInHierarchy());

  // A starts: both phones end up in the battle scene with the match begun.
  tap(a, 515, 450);
  ASSERT_TRUE(until([&] { return a.sceneName() == "GameScene" && b.sceneName() == "GameScene"; }));
  EXPECT_TRUE(until([&] { return player(a)->playersInGame == 2; }));
}

}  // namespace
}  // namespace lobby_test

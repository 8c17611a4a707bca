// What a new player leans on: the pause menu and its stopped game time, the way out of
// the world below the floor, paged dialogs, the goal line, the shop's refusals, and the
// remembered mute.
#include <gtest/gtest.h>

#include "adventure/hero/HealthBar.h"
#include "adventure/hero/OutOfWorld.h"
#include "adventure/hero/Play.h"
#include "adventure/items/Goal.h"
#include "adventure/items/ScoreManager.h"
#include "adventure/items/ScoreManager2.h"
#include "adventure/items/Shop.h"
#include "audio/sound_source.h"
#include "engine.h"
#include "input/input.h"
#include "physics/physics.h"
#include "prefs/preferences.h"
#include "scenes/DialogPages.h"
#include "scenes/Notice.h"
#include "scenes/PauseMenu.h"
#include "scenes/SoundToggle.h"
#include "render/screen.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

using namespace engine;
using namespace game;

namespace {

constexpr float kDt = 1.0f / 50;

// Tests build the few objects they need by hand in an empty world over the game's assets, and link
// components through Ref fields as a scene file would.
class NewcomerTest : public ::testing::Test {
 protected:
  World w{WorldOptions{GAME_ASSETS_DIR}};

  // Makes a half-unit box with a body, falling by default; gravity 0 gives a dynamic body that
  // floats. The world owns the object, so a caller that expects it to be destroyed must hold it in
  // a Ref.
  SceneObject& body(const char* name, Vec3 at, BodyType2D type = BodyType2D::Dynamic, float gravity = 1) {
    auto& o = w.createObject(name);
    o.transform.setPosition(at);
    auto& b = o.add<Body2D>();
    b.bodyType = type;
    b.gravityScale = gravity;
    o.add<BoxCollider2D>().size = {0.5f, 0.5f};
    return o;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) w.runFrame(kDt);
  }
};

// Follows one menu through pause, resume by key, pause by key and removal, checking the clock, a
// falling crate and the two panels on the way.
TEST_F(NewcomerTest, PauseStopsGameTimeUntilResumedAndEscapeToggles) {
  input(w);
  auto& menu = w.createObject("Overlay").add<PauseMenu>();
  auto& panel = w.createObject("Panel");
  auto& button = w.createObject("PauseButton");
  menu.panel = Ref<SceneObject>(&panel);
  menu.pauseButton = Ref<SceneObject>(&button);
  auto& crate = body("Crate", {0, 10, 0});
  frames(2);
  EXPECT_FALSE(panel.activeSelf());

  menu.Pause();
  // Taken after Pause(), since 30 frames of 1/50 s would otherwise add 0.6 s. The clock must match
  // exactly, and the crate in mid-air shows that physics stands still with it.
  const double before = w.time().now();
  const float y = crate.transform.position().y;
  frames(30);
  EXPECT_EQ(w.time().now(), before);
  EXPECT_EQ(crate.transform.position().y, y);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_FALSE(button.activeSelf());

  // The menu has to go on reading keys while game time is stopped, or Escape could not resume the
  // game.
  input(w).keyPress(Key::Escape);
  frames(1);
  EXPECT_FALSE(menu.paused());
  EXPECT_EQ(w.time().timeScale, 1);
  frames(10);
  EXPECT_LT(crate.transform.position().y, y);
  EXPECT_TRUE(button.activeSelf());

  input(w).keyPress(Key::Escape);
  frames(1);
  EXPECT_TRUE(menu.paused());
  // Leaving the scene while paused leaves game time running for the next one.
  w.destroy(menu.object());
  frames(1);
  EXPECT_EQ(w.time().timeScale, 1);
}

TEST_F(NewcomerTest, WhileDeadThereIsNoPauseAndEscapeGoesToTheMenu) {
  input(w);
  auto& menu = w.createObject("Overlay").add<PauseMenu>();
  auto& death = w.createObject("DeathScreen");
  // The linked death screen is active, and that is what marks the hero as dead: Pause() then
  // leaves the menu unpaused, and Escape loads the Menu scene within one frame.
  menu.deathScreen = Ref<SceneObject>(&death);
  frames(1);
  menu.Pause();
  EXPECT_FALSE(menu.paused());
  input(w).keyPress(Key::Escape);
  frames(1);
  EXPECT_EQ(w.sceneName(), "Menu");
}

TEST_F(NewcomerTest, BelowTheFloorTheHeroDiesAndFallingThingsGo) {
  auto& hero = body("Hero", {0, -31, 0});
  auto& play = hero.add<Play>();
  // Play and HealthBar are disabled and joined only by references, so the death must travel from
  // the guard through guard.hero to play, and through play.lol to the bar, whose fill drops from 1
  // to 0 or less.
  play.enabled = false;
  auto& health = w.createObject("HealthBar").add<HealthBar>();
  health.enabled = false;
  health.fill = 1;
  play.lol = Ref<HealthBar>(&health);
  auto& guard = w.createObject("Out of world").add<OutOfWorld>();
  guard.bottom = -30;
  guard.hero = Ref<Play>(&play);

  // Of these five only the crate is a dynamic body with gravity below the bottom of -30, so it
  // alone is removed. Static and kinematic bodies are parked down there on purpose in the game's
  // terms, and a body with gravity 0 is not falling, so they stay, as does the one above the
  // floor.
  Ref<SceneObject> crate(&body("Crate", {5, -31, 0}));
  Ref<SceneObject> above(&body("Above", {8, 0, 0}, BodyType2D::Static));
  Ref<SceneObject> hiddenStatic(&body("Hidden gate", {10, -40, 0}, BodyType2D::Static));
  Ref<SceneObject> hiddenKinematic(&body("Hidden prize", {12, -40, 0}, BodyType2D::Kinematic));
  Ref<SceneObject> floating(&body("Floating", {14, -40, 0}, BodyType2D::Dynamic, 0));
  frames(3);

  EXPECT_LE(health.fill, 0);
  EXPECT_TRUE(hero.get<Body2D>()->isKinematic());
  EXPECT_FALSE(crate);
  EXPECT_TRUE(above && hiddenStatic && hiddenKinematic && floating);
  // The run must log nothing at all; each line that turns up becomes a failure showing its text.
  for (auto& line : w.log().lines()) ADD_FAILURE() << line;
}

TEST_F(NewcomerTest, DialogPagesTurnAndStartOverWhenOpenedAgain) {
  auto& box = w.createObject("Box");
  auto& pages = box.add<DialogPages>();
  auto& text = w.createObject("Text", &box).add<Text>();
  auto& next = w.createObject("Next", &box);
  auto& counter = w.createObject("Page", &box).add<Text>();
  pages.text = Ref<Text>(&text);
  pages.next = Ref<SceneObject>(&next);
  pages.counter = Ref<Text>(&counter);
  pages.pages = {"one", "two", "three"};
  frames(2);
  EXPECT_EQ(text.text, "one");
  EXPECT_EQ(counter.text, "1/3");
  // No frame runs between the calls and the checks, so Next() itself must update the text and hide
  // its button on the last page. page() counts from 0 while the counter counts from 1: page 2 is
  // the third of three.
  pages.Next();
  pages.Next();
  EXPECT_EQ(text.text, "three");
  EXPECT_FALSE(next.activeSelf());
  pages.Next();  // stays on the last
  EXPECT_EQ(pages.page(), 2);

  // Closing and opening the box is what takes the dialog back to its first page and shows the Next
  // button again.
  box.setActive(false);
  frames(3);
  box.setActive(true);
  frames(1);
  EXPECT_EQ(text.text, "one");
  EXPECT_TRUE(next.activeSelf());
}

TEST_F(NewcomerTest, GoalShowsProgressThenTheDoneText) {
  auto& counter = w.createObject("Silver").add<ScoreManager2>();
  counter.text = Ref<Text>(&w.createObject("Label").add<Text>());
  auto& goal = w.createObject("Goal").add<Goal>();
  auto& label = w.createObject("GoalText").add<Text>();
  // The goal holds its source as a plain Behaviour and reads the count from it during a frame, so
  // each change of score needs a frame before the label is checked. 3 + 9 = 12 meets the target
  // exactly, which already counts as done.
  goal.source = Ref<Behaviour>(&counter);
  goal.label = Ref<Text>(&label);
  goal.target = 12;
  goal.what = "Silver coins";
  goal.done = "Done!";
  frames(1);
  EXPECT_EQ(label.text, "Silver coins 0/12");
  counter.ChangeScore(3);
  frames(1);
  EXPECT_EQ(label.text, "Silver coins 3/12");
  counter.ChangeScore(9);
  frames(1);
  EXPECT_EQ(label.text, "Done!");
}

// Takes the shop through a refusal, a sale and a second attempt, checking the gold, the prize's
// height and the notice at each step.
TEST_F(NewcomerTest, ShopRefusesWithoutGoldSellsOnceAndSaysSo) {
  auto& gold = w.createObject("Gold").add<ScoreManager>();
  gold.text = Ref<Text>(&w.createObject("Label").add<Text>());
  auto& prizeObject = w.createObject("Prize");
  prizeObject.transform.setPosition({87.5f, -40, 0});
  auto& prize = prizeObject.add<change>();
  auto& noticeBox = w.createObject("Notice");
  auto& notice = noticeBox.add<Notice>();
  // The notice sits on the very panel it hides, so it must still be able to show itself again
  // after switching its own object off.
  notice.panel = Ref<SceneObject>(&noticeBox);
  notice.label = Ref<Text>(&w.createObject("NoticeText").add<Text>());
  auto& shop = w.createObject("Shop").add<Shop>();
  shop.prize = Ref<change>(&prize);
  shop.gold = Ref<ScoreManager>(&gold);
  shop.notice = Ref<Notice>(&notice);
  shop.price = 10;
  frames(1);
  EXPECT_FALSE(noticeBox.activeSelf());

  gold.ChangeScore(4);
  shop.Buy();
  EXPECT_EQ(notice.label->text, "Not enough gold: the prize costs 10, you have 4.");
  EXPECT_EQ(prizeObject.transform.position().y, -40);
  EXPECT_EQ(gold.score, 4);
  // The cast rounds the number of frames down; the two extra frames carry the clock past the end
  // of the notice's time.
  frames(int(notice.seconds / kDt) + 2);
  EXPECT_FALSE(noticeBox.activeSelf());

  // 4 + 8 = 12 gold covers the price of 10 and leaves 2, and the prize rises from -40 to 22.5.
  // With 20 more the gold is 22, and the second Buy() must leave it there.
  gold.ChangeScore(8);
  shop.Buy();
  EXPECT_EQ(gold.score, 2);
  EXPECT_EQ(prizeObject.transform.position().y, 22.5f);
  EXPECT_TRUE(noticeBox.activeSelf());
  gold.ChangeScore(20);
  shop.Buy();
  EXPECT_EQ(gold.score, 22);
  EXPECT_EQ(notice.label->text, "Already bought: the prize waits on the shop's high ledge.");
}

TEST_F(NewcomerTest, MuteIsKeptInThePreferencesAndSilencesEverySound) {
  auto& toggleObject = w.createObject("Sound");
  auto& toggle = toggleObject.add<SoundToggle>();
  toggle.label = Ref<Text>(&w.createObject("Label").add<Text>());
  auto& music = w.createObject("Music").add<SoundSource>();
  music.clip = "sounds/click.wav";
  music.loop = true;
  frames(1);
  EXPECT_EQ(toggle.label->text, "Sound: on");
  music.play();

  toggle.Toggle();
  auto& audio = w.facility<Audio>();
  EXPECT_TRUE(audio.muted());
  // The default passed is the opposite of the expected answer, here and at the end of the test, so
  // a value that was not stored cannot pass.
  EXPECT_TRUE(w.shared<Preferences>().getBool("muted", false));
  EXPECT_EQ(toggle.label->text, "Sound: off");
  music.play();
  audio.playClip(w, "sounds/click.wav");  // a muted click is not even started
  // Holds two entries: the music started before the toggle and the music started after it, the
  // latter at volume 0. It is a reference, so back() also sees the click played at the end.
  auto& played = audio.recording()->played;
  ASSERT_EQ(played.size(), 2u);
  EXPECT_EQ(played.back().volume, 0);

  // Another scene's toggle starts from what is stored.
  audio.setMuted(false);
  // setMuted changed the audio but not the preferences, so the new toggle must read the stored
  // mute in its first frame and apply it again.
  auto& again = w.createObject("Sound 2").add<SoundToggle>();
  frames(1);
  EXPECT_TRUE(audio.muted());
  again.Toggle();
  EXPECT_FALSE(w.shared<Preferences>().getBool("muted", true));
  audio.playClip(w, "sounds/click.wav");
  EXPECT_EQ(played.back().volume, 1);
}

}  // namespace

namespace {

// A screen canvas that fits inside keeps the whole reference resolution on screen, so
// panels in opposite corners cannot meet on a portrait or very wide screen.
TEST(CanvasFit, FitInsideKeepsTheReferenceOnScreen) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{360, 800}, Case{800, 360}, Case{1680, 720}, Case{1280, 720}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    World w{WorldOptions{GAME_ASSETS_DIR}};
    screen(w).setSize(c.w, c.h);
    auto& canvas = w.createObject("Canvas").add<Canvas>();
    canvas.fitInside = true;
    // At 360x800 the width is the tight side: 360 / 1280 = 0.28125 pixels per unit, which leaves
    // 800 / 0.28125 = 2844 units of height. The slack of 0.01 allows for float rounding.
    Vec2 size = canvas.canvasSize();
    EXPECT_GE(size.x, 1280 - 0.01f);
    EXPECT_GE(size.y, 720 - 0.01f);
  }
}

}  // namespace

namespace {

// A button clicked by the pointer plays the game's click; one switched off stays silent.
TEST(ButtonClick, ThePointerClickPlaysTheClickSound) {
  World w{WorldOptions{GAME_ASSETS_DIR}};
  input(w);
  auto& audio = w.facility<Audio>();
  audio.clickClip = "sounds/click.wav";
  auto& canvas = w.createObject("Canvas");
  canvas.add<Canvas>();
  auto& b = w.createObject("Button", &canvas);
  auto& rect = b.add<RectTransform>();
  // Anchors from 0 to 1 stretch the button over the canvas, so the pointer at 300 300 lands on it.
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  b.add<Image>();
  auto& button = b.add<Button>();
  int clicks = 0;
  button.addListener([&] { ++clicks; });
  w.runFrame(kDt);
  // The same press and release is played twice, first with the button on and then off. Both totals
  // are checked after the loop, so exactly one click and one sound must come from the two passes.
  for (bool on : {true, false}) {
    button.interactable = on;
    scriptInput(w, "pointer down 300 300");
    w.runFrame(kDt);
    scriptInput(w, "pointer up 300 300");
    w.runFrame(kDt);
  }
  EXPECT_EQ(clicks, 1);
  auto& played = audio.recording()->played;
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].clip, "sounds/click.wav");
}

}  // namespace

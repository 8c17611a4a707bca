// The shipped battle scenes and fighter templates: they load, hold what a match needs,
// and a fighter made from a template plays on them.
#include <gtest/gtest.h>

#include <set>

#include "battle/fighter/PlayerCamera.h"
#include "battle/fighter/PlayerCombat.h"
#include "battle/fighter/PlayerController.h"
#include "battle/fighter/PlayerData.h"
#include "battle/match/GameManager.h"
#include "battle/match/VirtualJoystick.h"
#include "engine.h"
#include "render/camera.h"
#include "render/sprite_drawer.h"
#include "anim/animation_controller.h"
#include "input/input.h"
#include "ui/widgets.h"
#include "physics/physics.h"

namespace {
using engine::Vec3;

// Runs each test once for every arena; the parameter is the name of the scene to load. The world
// reads the shipped assets, so these tests fail when a scene file loses something the code relies
// on.
class BattleScenes : public ::testing::TestWithParam<const char*> {
 protected:
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR}};
  void load() {
    w.loadScene(GetParam());
    w.runFrame(0.02f);  // the scene switches at the end of this frame
    w.runFrame(0.02f);
    // On failure the last log line is printed, as it is the likeliest to say why the scene did not
    // load.
    ASSERT_EQ(w.sceneName(), GetParam()) << (w.log().lines().empty() ? "" : w.log().lines().back());
  }
  // Whether a scene point lies on one of the scene's ground rectangles.
  bool onGround(Vec3 p) {
    // Ground is recognised by its look: a root object whose sprite drawer has no image and is at
    // least 4 wide. The point must lie within half the size of its centre on both axes, edges
    // included, so a piece 10 wide centred on x = 5 covers 0 to 10. Scale and rotation are not
    // taken into account.
    for (auto& r : w.roots()) {
      auto* d = r->get<engine::SpriteDrawer>();
      if (!d || !d->image.empty() || d->size.x < 4) continue;
      Vec3 c = r->transform.position();
      if (std::abs(p.x - c.x) <= d->size.x / 2 && std::abs(p.y - c.y) <= d->size.y / 2) return true;
    }
    return false;
  }
};

TEST_P(BattleScenes, HoldWhatAMatchNeeds) {
  load();
  auto* gm = game::GameManager::Instance(w).get();
  ASSERT_NE(gm, nullptr);
  EXPECT_TRUE(gm->components.networkManager);
  EXPECT_TRUE(gm->components.uIManager);
  EXPECT_TRUE(w.find("UI/LoadedScreen")->activeSelf());
  for (auto* s : {"UI/GameScreen", "UI/PauseScreen", "UI/EndScreen"}) EXPECT_FALSE(w.find(s)->activeSelf()) << s;
  EXPECT_TRUE(w.find("UI/MobileUI")->activeSelf()) << "shown on the first frame";
  EXPECT_NE(w.find("UI/MobileUI/Joystick")->get<game::VirtualJoystick>(), nullptr);
  auto* cam = engine::Camera::main(w);
  ASSERT_NE(cam, nullptr);
  EXPECT_NE(cam->get<game::PlayerCamera>(), nullptr);

  // Only root objects are looked at, so a pickup or hazard nested under another object would not
  // count as present.
  std::set<std::string> tags;
  for (auto& r : w.roots()) tags.insert(r->tag);
  for (auto* t : {"Weapon", "Weapon3", "Weapon4", "Weapon5", "we1", "we2", "we3", "we4", "we5", "Dark", "Dark2", "Dark3",
                  "danger", "mob", "help", "daje", "arrow", "arrow3"})
    EXPECT_TRUE(tags.count(t)) << t;
  // Places where a fighter may be put must have floor beneath them. The first point is where the
  // "Dark" portal sends a fighter in the portal test below.
  for (Vec3 p : {Vec3(-11.29f, 53.29f), Vec3(-18, -16), Vec3(90, 12.3f), Vec3(-15, -15), Vec3(19, 19), Vec3(-6, 0), Vec3(6, 0)})
    EXPECT_TRUE(onGround(p)) << p.x << "," << p.y;
  // Any log line at all fails the test, so a scene has to load without a single message.
  for (auto& l : w.log().lines()) ADD_FAILURE() << l;
}

// One tap on the ✕ beside pause must not give a running match away: it asks, Stay goes
// back to the match, and only Leave ends it.
TEST_P(BattleScenes, TheLeaveButtonAsksBeforeLeavingARunningMatch) {
  load();
  auto& gm = *game::GameManager::Instance(w);
  // Set by hand, as no match has been started here; the question is about leaving one that is
  // running.
  gm.isGame = true;
  // Presses a button by its path and runs one frame, so that the effect can be read straight
  // afterwards.
  auto click = [&](const char* path) {
    auto* o = w.find(path);
    ASSERT_NE(o, nullptr) << path;
    o->get<engine::Button>()->click();
    w.runFrame(0.02f);
  };
  auto* question = w.find("UI/LeaveQuestion");
  ASSERT_NE(question, nullptr);
  click("UI/MobileUI/LeaveButton");
  EXPECT_TRUE(question->activeSelf());
  EXPECT_TRUE(gm.isGame);
  EXPECT_FALSE(w.find("UI/EndScreen")->activeSelf());
  click("UI/LeaveQuestion/Stay");
  EXPECT_FALSE(question->activeSelf());
  EXPECT_TRUE(gm.isGame);
  click("UI/MobileUI/LeaveButton");
  // The leave runs at once; the first scene replaces this one at the end of the frame.
  w.find("UI/LeaveQuestion/Leave")->get<engine::Button>()->click();
  // These checks come before the next frame on purpose. The helper above is not used for this last
  // click because it runs a frame, after which gm and the end screen would be gone with their
  // scene.
  EXPECT_FALSE(gm.isGame);
  EXPECT_TRUE(w.find("UI/EndScreen")->activeSelf());
  EXPECT_EQ(w.find("UI/EndScreen/Winner")->get<engine::Text>()->text, "Enemy leave, you win!");
  w.runFrame(0.02f);
  EXPECT_EQ(w.sceneName(), "Menu");
}

TEST_P(BattleScenes, AFighterFromTheTemplateWalksPicksUpAndUsesAPortal) {
  load();
  auto& gm = *game::GameManager::Instance(w);
  gm.isGame = true;
  auto fighter = w.copy("Prefabs/Player/Player P1", {0, -2, 0});
  ASSERT_TRUE(fighter);
  w.runFrame(0.02f);
  // The camera must have found the new fighter by itself within one frame; nothing here hands it
  // over.
  EXPECT_EQ(engine::Camera::main(w)->get<game::PlayerCamera>()->player.get(), fighter.get());
  EXPECT_FLOAT_EQ(fighter->get<game::PlayerData>()->components.hpBar->fillAmount(), 1.0f);
  // Walk onto the sword pickup of the scene by moving there: the physics contact reacts.
  auto* sword = w.findWithTag("Weapon");
  // The fighter is placed right on the pickup, and a few frames let the physics report the
  // contact. One pickup has to reach two components, PlayerCombat and PlayerController, which each
  // keep a field of their own for it.
  fighter->transform.setPosition(sword->transform.position());
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  EXPECT_EQ(fighter->get<game::PlayerCombat>()->t, 1);
  EXPECT_EQ(fighter->get<game::PlayerController>()->t3, 1);
  auto* portal = w.findWithTag("Dark");
  fighter->transform.setPosition(portal->transform.position());
  for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
  EXPECT_NEAR(fighter->transform.position().x, -11.29f, 1e-3);
  EXPECT_NEAR(fighter->transform.position().y, 53.29f, 1e-3);
  for (auto& l : w.log().lines()) ADD_FAILURE() << l;
}

INSTANTIATE_TEST_SUITE_P(Arenas, BattleScenes, ::testing::Values("GameScene", "GameScene2"));

}  // namespace

namespace {

// The fighter template's animation controller: a look for every walking code and an
// attack that switches the weapon area on for its length.
class FighterLooks : public ::testing::TestWithParam<const char*> {
 protected:
  engine::World w{engine::WorldOptions{.assetsDir = GAME_ASSETS_DIR}};
  // Made afresh from the template named by the parameter for each test, once the arena is in
  // place.
  engine::Ref<engine::SceneObject> fighter;
  void SetUp() override {
    w.loadScene("GameScene");
    w.runFrame(0.02f);
    w.runFrame(0.02f);
    // Set before the fighter is made, so that its first frame already runs in a match under way.
    game::GameManager::Instance(w)->isGame = true;
    fighter = w.copy(GetParam(), {0, -3, 0});
    ASSERT_TRUE(fighter);
    w.runFrame(0.02f);
  }
  engine::AnimationController& anim() { return *fighter->findChild("Sprite")->get<engine::AnimationController>(); }
  engine::SceneObject& sprite() { return *fighter->findChild("Sprite"); }
  // The weapon area is a collider on a child of the sprite, and whether it can hit is read from
  // its enabled switch, not from the object being active.
  bool weaponOn() { return sprite().findChild("Weapon")->get<engine::Collider2D>()->enabled; }
};

TEST_P(FighterLooks, EveryWalkingCodeHasAState) {
  auto& c = *fighter->get<game::PlayerController>();
  for (int code : {11, 12, 2, 22, 3, 33, 40, 41, 100, 101, 200, 201, 300, 301, 400, 401, 500, 501}) {
    // All nine fields are cleared for every code, because a set one would make the movement write
    // its own value over the one being tried.
    c.t3 = c.t4 = c.t5 = c.t6 = c.w = c.w2 = c.w3 = c.w4 = c.w5 = 0;
    anim().setInteger("Anim", code);  // with no flag set, the movement leaves it alone
    w.runFrame(0.02f);
    // The state is named after its code, so 11 must lead to "Anim 11"; a code without a state of
    // its own would leave the controller somewhere else.
    EXPECT_EQ(anim().currentState(), "Anim " + std::to_string(code));
    EXPECT_TRUE(sprite().findChild("Held")->activeSelf()) << code;
  }
  anim().setInteger("Anim", 0);
  // The stick's direction is kept per world and returned by reference, so assigning to it acts as
  // a thumb pushing right until it is set back to zero below.
  game::VirtualJoystick::joystickMoveDir(w) = {1, 0, 0};
  w.runFrame(0.02f);
  EXPECT_EQ(anim().currentState(), "Walk");
  EXPECT_FALSE(sprite().findChild("Held")->activeSelf());
  game::VirtualJoystick::joystickMoveDir(w) = {0, 0, 0};
  w.runFrame(0.02f);
  EXPECT_EQ(anim().currentState(), "Idle");
}

TEST_P(FighterLooks, AnAttackSwitchesTheWeaponAreaOnForItsLength) {
  EXPECT_FALSE(weaponOn());
  using game::PlayerCombat;
  // A pointer to member lets the table choose which field of PlayerCombat to set, along with the
  // attack state that must follow.
  struct Case {
    float PlayerCombat::*flag;
    const char* state;
  } cases[] = {{&PlayerCombat::t, "Attack"},
               {&PlayerCombat::w, "Attack 111"},
               {&PlayerCombat::w2, "Attack 222"},
               {&PlayerCombat::w4, "Attack 444"}};
  for (auto c : cases) {
    auto& k = *fighter->get<PlayerCombat>();
    // Cleared first, so that the field set by the case before cannot choose the attack.
    k.t = k.w = k.w2 = k.w4 = 0;
    k.*c.flag = 1;
    // The press and the release each get a frame of their own, so that both are seen as separate
    // input.
    engine::input(w).pointerDown({640, 100});
    w.runFrame(0.02f);
    engine::input(w).pointerUp({640, 100});
    w.runFrame(0.02f);
    EXPECT_EQ(anim().currentState(), c.state) << c.state;
    EXPECT_TRUE(weaponOn()) << c.state;
    // Twenty frames of 0.02 s are 0.4 s, enough for the swing to end and switch the area off
    // again.
    for (int i = 0; i < 20; ++i) w.runFrame(0.02f);
    EXPECT_FALSE(weaponOn()) << c.state << " after the swing";
    // Searching backwards from position 0 can only match at the start, so this says that the
    // state's name no longer begins with "Attack".
    EXPECT_EQ(anim().currentState().rfind("Attack", 0), std::string::npos) << c.state;
  }
}

TEST_P(FighterLooks, ASwingIntoTheOtherFighterHitsIt) {
  // The opponent comes from the other template and stands 0.7 to the right at the same height,
  // within reach of the swing.
  auto other = w.copy(std::string(GetParam()) == "Prefabs/Player/Player P1" ? "Prefabs/Player/Player P2" : "Prefabs/Player/Player P1",
                      {0.7f, -3, 0});
  w.runFrame(0.02f);
  fighter->get<game::PlayerCombat>()->t = 1;
  // With no queued numbers the damage is left to the draw, so the health is checked as a range:
  // below 100, but not under 86.
  w.random().clearQueue();
  engine::input(w).pointerDown({640, 100});
  w.runFrame(0.02f);
  engine::input(w).pointerUp({640, 100});
  for (int i = 0; i < 5; ++i) w.runFrame(0.02f);
  float hp = other->get<game::PlayerData>()->HP;
  EXPECT_LT(hp, 100);
  EXPECT_GE(hp, 100 - 14);
  EXPECT_FLOAT_EQ(fighter->get<game::PlayerData>()->HP, 100) << "the own body is never struck";
}

INSTANTIATE_TEST_SUITE_P(Templates, FighterLooks, ::testing::Values("Prefabs/Player/Player P1", "Prefabs/Player/Player P2"));

}  // namespace

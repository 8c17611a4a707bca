/*
 * Runs animation controllers inside a small world and checks which state they are in and what
 * their clips write to objects. Controller files are written to a temporary asset folder, the
 * fixture builds a fighter with a sprite and a weapon area, and each test sets parameters, runs
 * frames and reads the results. Expected values depend on the frame order: scripts first, with
 * physics ahead of the controller's writes, so a collider switched on by a clip is noticed one
 * frame later. The last test feeds bad documents straight to the parser.
 */
#include "anim/animation_controller.h"
#include "anim/controller_data.h"

#include <gtest/gtest.h>

#include "engine.h"
#include "physics/physics.h"
#include "render/sprite_drawer.h"
#include "support/temp_assets.h"

using namespace engine;

namespace {

// Sets "Anim" twice in each frame and counts the events a clip sends it.
struct AnimProbe : Behaviour {
  AnimationController* animator = nullptr;
  // Zero means no write, so a test that leaves both at zero keeps full control of "Anim" itself.
  int first = 0, last = 0;
  int hits = 0;
  void frame() override {
    if (first) animator->setInteger("Anim", first);
  }
  void lateFrame() override {
    if (last) animator->setInteger("Anim", last);
  }
  void Hit() { ++hits; }
  // A contact the weapon area hears.
  void triggerBegin(Collider2D&) override { ++touches; }
  void triggerEnd(Collider2D&) override { --touches; }
  // The number of contacts open now, not a total: it returns to 0 when the weapon area is switched
  // off.
  int touches = 0;
};
// The clip's event names its method as text, so "Hit" has to be registered here to be found.
REFLECT(AnimProbe) { t.method("Hit", &AnimProbe::Hit); }

// Attack can start from any state but is held back while "Anim" is 9. Its exitTime of 1 means one
// full clip length, here 0.5 s. The single key at time 0 keeps the weapon enabled for the whole
// state. At 4 fps each Walk image lasts 0.25 s, and three images loop every 0.75 s.
const char* kFighter = R"({
  "parameters": [
    {"name": "Anim", "type": "int"},
    {"name": "isMove", "type": "bool"},
    {"name": "Attack", "type": "trigger"}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle"},
    {"name": "Walk", "clip": {"loop": true, "frames": {"path": "Sprite", "fps": 4, "images": ["w0", "w1", "w2"]}}},
    {"name": "Attack", "clip": {"length": 0.5, "tracks": [
       {"path": "Weapon", "component": "BoxCollider2D", "field": "enabled", "keys": [[0, true]]}],
       "events": [{"time": 0.25, "path": "Weapon", "method": "Hit"}]}},
    {"name": "Code1"},
    {"name": "Code2"}
  ],
  "transitions": [
    {"from": "*", "to": "Attack", "conditions": [{"param": "Attack"}, {"param": "Anim", "op": "!=", "value": 9}]},
    {"from": "Attack", "to": "Idle", "exitTime": 1},
    {"from": "Idle", "to": "Walk", "conditions": [{"param": "isMove", "value": true}]},
    {"from": "Walk", "to": "Idle", "conditions": [{"param": "isMove", "value": false}]},
    {"from": "*", "to": "Code1", "conditions": [{"param": "Anim", "value": 1}]},
    {"from": "*", "to": "Code2", "conditions": [{"param": "Anim", "value": 2}]}
  ]
})";

// The tracks have no path, so they act on the object that holds the controller. With no
// transitions, play() is the way from one state to the other; Hide mirrors Show.
const char* kPanel = R"({
  "states": [
    {"name": "UI_Menu_Hide", "clip": {"length": 0.5, "tracks": [
      {"property": "position", "keys": [[0, [0, 0]], [0.5, [0, -10]]]},
      {"component": "SpriteDrawer", "field": "tint.a", "keys": [[0, 1], [0.5, 0]]}]}},
    {"name": "UI_Menu_Show", "clip": {"length": 0.5, "tracks": [
      {"property": "position", "keys": [[0, [0, -10]], [0.5, [0, 0]]]},
      {"component": "SpriteDrawer", "field": "tint.a", "keys": [[0, 0], [0.5, 1]]}]}}
  ]
})";

class AnimationTest : public ::testing::Test {
 protected:
  // Declared before the world so that it is destroyed after it, leaving the asset files in place
  // while the world still exists.
  testing_support::TempAssets files;
  std::unique_ptr<World> world;
  SceneObject* fighter = nullptr;
  AnimationController* animator = nullptr;
  AnimProbe* probe = nullptr;
  BoxCollider2D* weapon = nullptr;

  void SetUp() override {
    files.write("controllers/Fighter.json", kFighter);
    files.write("controllers/Panel.json", kPanel);
    world = std::make_unique<World>(WorldOptions{files.root()});
    // Without gravity, objects stay where the tests put them and contacts change only through the
    // colliders.
    world->facility<Physics2D>().gravity = {0, 0};
    fighter = &world->createObject("Fighter");
    fighter->add<Body2D>().bodyType = BodyType2D::Kinematic;
    // This start image is what must come back when a state does not animate the sprite.
    world->createObject("Sprite", fighter).add<SpriteDrawer>().image = "idle";
    SceneObject& w = world->createObject("Weapon", fighter);
    weapon = &w.add<BoxCollider2D>();
    weapon->isTrigger = true;
    // Off at the start, and the value the weapon must return to after an attack.
    weapon->enabled = false;
    probe = &w.add<AnimProbe>();
    animator = &fighter->add<AnimationController>();
    animator->controller = "Fighter";
    probe->animator = animator;
  }
  // A quarter second is one Walk image and half an Attack. It is also exact in binary, so repeated
  // steps add up without rounding.
  void frames(int n, float dt = 0.25f) {
    for (int i = 0; i < n; ++i) world->runFrame(dt);
  }
};

TEST_F(AnimationTest, TriggerIsTakenOnceByTheTransitionThatUsesIt) {
  frames(1);
  EXPECT_EQ(animator->currentState(), "Idle");
  animator->setTrigger("Attack");
  frames(1);
  EXPECT_EQ(animator->currentState(), "Attack");
  // Taking the transition clears the trigger. Were it left set, the transition from any state
  // would start the attack again.
  EXPECT_FALSE(animator->getTrigger("Attack"));
  // Entering a state shows it at time 0, so these two frames bring the clip to 0.25 s and then 0.5
  // s, where it leaves.
  frames(2);  // the attack's half second runs out, and it does not start again
  EXPECT_EQ(animator->currentState(), "Idle");
  frames(3);
  EXPECT_EQ(animator->currentState(), "Idle");
}

TEST_F(AnimationTest, TriggerWaitsWhileNoTransitionCanTakeIt) {
  animator->setInteger("Anim", 9);
  animator->setTrigger("Attack");
  frames(3);
  EXPECT_NE(animator->currentState(), "Attack");
  EXPECT_TRUE(animator->getTrigger("Attack"));
  // Zero satisfies the "not 9" condition and matches neither Code1 nor Code2, so the waiting
  // trigger is free to act.
  animator->setInteger("Anim", 0);
  frames(1);
  EXPECT_EQ(animator->currentState(), "Attack");
  animator->setTrigger("Attack");
  animator->resetTrigger("Attack");  // taken back before the controller looked
  // Two frames finish the running attack; the third would start a new one if the trigger had
  // survived the reset.
  frames(3);
  EXPECT_EQ(animator->currentState(), "Idle");
}

// The probe writes 1 in frame() and 2 in lateFrame(). A controller that chose its state between
// the two would end the frame in Code1.
TEST_F(AnimationTest, TheLastValueOfTheFrameCounts) {
  probe->first = 1;
  probe->last = 2;
  frames(1);
  EXPECT_EQ(animator->currentState(), "Code2");
  EXPECT_EQ(animator->getInteger("Anim"), 2);
}

TEST_F(AnimationTest, AttackStateSwitchesTheWeaponAreaOnForItsDuration) {
  SceneObject& enemy = world->createObject("Enemy");
  // Half a unit away, close enough for the enemy's box to overlap the weapon's once that is
  // enabled.
  enemy.transform.localPosition = {0.5f, 0, 0};
  enemy.add<BoxCollider2D>();
  frames(1);
  EXPECT_FALSE(weapon->enabled);
  animator->setTrigger("Attack");
  frames(1);
  EXPECT_TRUE(weapon->enabled);
  EXPECT_EQ(probe->touches, 0);  // the physics sees it in the next step
  frames(1);
  EXPECT_EQ(probe->touches, 1);
  EXPECT_EQ(probe->hits, 1);  // the clip's event at 0.25 s
  frames(1);                  // the attack ends: back to the value before the controller
  EXPECT_EQ(animator->currentState(), "Idle");
  EXPECT_FALSE(weapon->enabled);
  // The weapon went off after the previous frame's physics, so the contact ends in this step.
  frames(1);
  EXPECT_EQ(probe->touches, 0);
  EXPECT_EQ(probe->hits, 1);
}

TEST_F(AnimationTest, SpriteFramesFollowTheClock) {
  auto* sprite = world->find("Fighter/Sprite")->get<SpriteDrawer>();
  animator->setBool("isMove", true);
  frames(1);
  EXPECT_EQ(animator->currentState(), "Walk");
  EXPECT_EQ(sprite->image, "w0");
  // After w0 at time 0 the clock reads 0.25, 0.5, 0.75 and 1.0 s. At 0.75 s the three images are
  // used up and the loop returns to w0.
  const char* want[] = {"w1", "w2", "w0", "w1"};
  for (const char* image : want) {
    frames(1);
    EXPECT_EQ(sprite->image, image);
  }
  animator->setBool("isMove", false);
  frames(1);
  EXPECT_EQ(animator->currentState(), "Idle");
  EXPECT_EQ(sprite->image, "idle");  // Idle does not animate the image: its start value returns
}

TEST_F(AnimationTest, PanelSlidesAndFadesInAndOut) {
  SceneObject& panel = world->createObject("Menu");
  auto& look = panel.add<SpriteDrawer>();
  auto& a = panel.add<AnimationController>();
  a.controller = "controllers/Panel.json";
  // The state changes at once, before a frame has run, but the clip's values are written by the
  // frames that follow.
  a.play("UI_Menu_Show");
  EXPECT_EQ(a.currentState(), "UI_Menu_Show");
  frames(1, 0.125f);  // the state starts at its beginning
  EXPECT_NEAR(panel.transform.localPosition.y, -10.0f, 1e-4);
  EXPECT_NEAR(look.tint.a, 0.0f, 1e-4);
  // The clock is now at 0.25 s, half of the clip: y is -10 + 0.5 * 10 = -5 and the alpha is 0.5.
  frames(2, 0.125f);
  EXPECT_NEAR(panel.transform.localPosition.y, -5.0f, 1e-4);
  EXPECT_NEAR(look.tint.a, 0.5f, 1e-4);
  frames(4, 0.125f);  // held at the end
  EXPECT_NEAR(panel.transform.localPosition.y, 0.0f, 1e-4);
  EXPECT_NEAR(look.tint.a, 1.0f, 1e-4);
  a.play("UI_Menu_Hide");
  // The first frame shows Hide at time 0, the next two reach 0.25 s, halfway from 0 to -10.
  frames(3, 0.125f);
  EXPECT_NEAR(panel.transform.localPosition.y, -5.0f, 1e-4);
}

// The controller sits on the fighter, not on the prompt, so it keeps running while the prompt is
// inactive. Closed has no track for the prompt, and leaving Open brings back its inactive start
// value.
TEST_F(AnimationTest, ActiveTrackShowsAnObjectOnlyDuringItsState) {
  SceneObject& prompt = world->createObject("Prompt", fighter);
  prompt.setActive(false);
  files.write("controllers/Prompt.json", R"({
    "parameters": [{"name": "open", "type": "bool"}],
    "states": [{"name": "Closed"},
               {"name": "Open", "clip": {"tracks": [{"path": "Prompt", "property": "active", "keys": [[0, true]]}]}}],
    "transitions": [{"from": "Closed", "to": "Open", "conditions": [{"param": "open"}]},
                    {"from": "Open", "to": "Closed", "conditions": [{"param": "open", "value": false}]}]
  })");
  animator->controller = "Prompt";
  frames(1);
  EXPECT_FALSE(prompt.activeSelf());
  animator->setBool("open", true);
  frames(1);
  EXPECT_TRUE(prompt.activeSelf());
  animator->setBool("open", false);
  frames(1);
  EXPECT_FALSE(prompt.activeSelf());
}

TEST_F(AnimationTest, BadOrMissingFileIsReportedAndParametersStillWork) {
  files.write("controllers/Broken.json", R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B"}]})");
  struct Case {
    const char* file;
    const char* message;
  };
  // Broken is valid JSON with a transition to an undeclared state; Nowhere was not written at all.
  // Both leave the controller with an empty state name.
  for (Case c : {Case{"Broken", "transition 0: no state 'B'"}, Case{"Nowhere", "no file 'controllers/Nowhere.json'"}}) {
    SCOPED_TRACE(c.file);
    auto& a = world->createObject(c.file).add<AnimationController>();
    a.controller = c.file;
    a.setInteger("Anim", 3);
    frames(1);
    EXPECT_TRUE(world->log().contains(c.message));
    EXPECT_EQ(a.getInteger("Anim"), 3);
    EXPECT_EQ(a.currentState(), "");
  }
  // The fixture's own controller has a good file, so this covers an unknown state name rather than
  // a failed load.
  animator->play("NoSuchState");
  EXPECT_TRUE(world->log().contains("has no state 'NoSuchState'"));
}

// Each document is valid JSON and breaks one rule of the controller format. The message is matched
// as a fragment, so wording around it may change.
TEST(ControllerFile, RejectsWhatItCannotRun) {
  struct Case {
    const char* doc;
    const char* message;
  };
  const Case cases[] = {
      {R"({"states": []})", "a controller has a list of states"},
      {R"({"states": [{"name": "A", "clip": "nope"}]})", "no clip 'nope'"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A", "conditions": [{"param": "x"}]}]})",
       "no parameter 'x'"},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})", "needs conditions or an exitTime"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "position", "keys": [[1, [0, 0]], [0, [1, 1]]]}]}}]})",
       "keys go in time order"},
      {R"({"states": [{"name": "A", "clip": {"tracks": [{"property": "colour", "keys": [[0, 1]]}]}}]})",
       "'property' is one of"},
      {R"({"parameters": [{"name": "p", "type": "long"}], "states": [{"name": "A"}]})", "'type' is one of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    try {
      parseController(nlohmann::json::parse(c.doc));
      // Reached only when the parser did not throw. An exception of another type, such as a JSON
      // syntax error, is not caught below and fails the test as well.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace

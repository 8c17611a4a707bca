// Dialogs and doors: the two forms of dialog as things enter and leave their zones and
// the buttons are pressed, and the door's pulse on the hero's touch.
#include <gtest/gtest.h>

#include "anim/animation_controller.h"
#include "engine.h"
#include "physics/physics.h"
#include "render/sprite_drawer.h"
#include "scenes/DialogueAnimator.h"
#include "scenes/DialogueManager.h"
#include "scenes/ShowSound.h"
#include "audio/sound_source.h"
#include "scenes/dialog.h"
#include "scenes/dialoganim.h"
#include "scenes/door.h"

using namespace engine;
using namespace game;

namespace {

class ZoneTest : public ::testing::Test {
 protected:
  ZoneTest() { w.facility<Physics2D>().gravity = {0, 0}; }

  SceneObject& zone(const char* name, float x) {
    auto& o = w.createObject(name);
    o.transform.setPosition({x, 0, 0});
    o.add<BoxCollider2D>().size = {4, 4};
    o.get<BoxCollider2D>()->isTrigger = true;
    return o;
  }
  AnimationController& controller(const char* name) { return w.createObject(name).add<AnimationController>(); }

  // Something that walks in (or out, when moved away) with a body of its own.
  SceneObject& walker(const char* tag, float x) {
    auto& o = w.createObject(tag);
    o.tag = tag;
    o.transform.setPosition({x, 0, 0});
    o.add<Body2D>().gravityScale = 0;
    o.add<BoxCollider2D>().size = {0.5f, 0.5f};
    return o;
  }
  void step() { w.runFrame(0.02f); }

  World w;
};

class TwoPartDialog : public ZoneTest {
 protected:
  TwoPartDialog() : prompt(controller("Prompt")), box(controller("Box")) {
    auto& z = zone("Speaker", 0);
    auto& buttons = w.createObject("Dialog buttons");
    manager = &buttons.add<DialogueManager>();
    manager->boxAnim = Ref<AnimationController>(box);
    manager->startAnim = Ref<AnimationController>(prompt);
    zoneBehaviour = &z.add<DialogueAnimator>();
    zoneBehaviour->startAnim = Ref<AnimationController>(prompt);
    zoneBehaviour->boxAnim = Ref<AnimationController>(box);
    zoneBehaviour->dm = Ref<DialogueManager>(*manager);
    step();
  }
  std::pair<bool, bool> shown() const { return {prompt.getBool("startOpen"), box.getBool("boxOpen")}; }

  AnimationController& prompt;
  AnimationController& box;
  DialogueManager* manager = nullptr;
  DialogueAnimator* zoneBehaviour = nullptr;
};

using Shown = std::pair<bool, bool>;  // prompt, box

TEST_F(TwoPartDialog, PromptThenBoxThenClosedByTheEndButton) {
  EXPECT_EQ(shown(), (Shown{false, false}));
  auto& hero = walker("Player", 10);
  step();
  hero.transform.setPosition({0.5f, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
  manager->StartDialogue();
  EXPECT_EQ(shown(), (Shown{false, true}));
  manager->EndDialogue();
  EXPECT_EQ(shown(), (Shown{false, false}));
  // The prompt comes back only with a new entry.
  for (int i = 0; i < 5; ++i) step();
  EXPECT_EQ(shown(), (Shown{false, false}));
  hero.transform.setPosition({10, 0, 0});
  step();
  hero.transform.setPosition({0, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
}

// Creatures, arrows, bolts and crates pass through a speaker's zone all the time: none
// of them may open the prompt, nor close it under the hero.
TEST_F(TwoPartDialog, OnlyTheHeroOpensThePromptAndOnlyItsLeavingClosesBoth) {
  for (const char* tag : {"mob", "arrow3", "Weapon", "animal", "player"}) {
    SCOPED_TRACE(tag);
    auto& visitor = walker(tag, 0.5f);
    step();
    EXPECT_EQ(shown(), (Shown{false, false}));
    visitor.transform.setPosition({20, 0, 0});
    step();
  }
  auto& creature = walker("mob", 0.5f);
  auto& hero = walker("Player", -0.5f);
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
  manager->StartDialogue();
  creature.transform.setPosition({20, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{false, true}));  // the creature left, the hero reads on
  hero.transform.setPosition({-20, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{false, false}));
}

// A visitor that vanishes inside the zone (an arrow spent on the speaker) leaves the
// prompt as it was: shut while the hero is away.
TEST_F(TwoPartDialog, SomethingDestroyedInsideTheZoneOpensNothing) {
  auto& arrow = walker("arrow3", 0.5f);
  step();
  w.destroy(arrow);
  for (int i = 0; i < 3; ++i) step();
  EXPECT_EQ(shown(), (Shown{false, false}));
  auto& hero = walker("Player", 10);
  step();
  hero.transform.setPosition({0, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
}

// The hero with two areas (its body and a carried thing tagged as it is) opens the zone
// once, and the zone closes only when both are out.
TEST_F(TwoPartDialog, TheHerosLastAreaOutClosesIt) {
  auto& hero = walker("Player", 0.3f);
  auto& second = walker("Player", -0.3f);
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
  second.transform.setPosition({20, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{true, false}));
  hero.transform.setPosition({20, 0, 0});
  step();
  EXPECT_EQ(shown(), (Shown{false, false}));
}

TEST_F(TwoPartDialog, TheButtonWorksWithNobodyInTheZone) {
  manager->StartDialogue();
  EXPECT_EQ(shown(), (Shown{false, true}));
}

class OnePartDialog : public ZoneTest {
 protected:
  OnePartDialog() : box(controller("Box")) {
    auto& z = zone("Sign", 0);
    buttons = &w.createObject("Buttons").add<dialog>();
    buttons->open = Ref<AnimationController>(box);
    auto& d = z.add<dialoganim>();
    d.open = Ref<AnimationController>(box);
    d.dm = Ref<dialog>(*buttons);
    step();
  }
  AnimationController& box;
  dialog* buttons = nullptr;
};

TEST_F(OnePartDialog, EnteringOpensTheBoxAndTheButtonsOpenAndCloseIt) {
  auto& creature = walker("animal", -0.5f);  // passes by without opening anything
  step();
  EXPECT_FALSE(box.getBool("open"));
  auto& visitor = walker("Player", 0.5f);
  step();
  EXPECT_TRUE(box.getBool("open"));
  creature.transform.setPosition({-20, 0, 0});
  step();
  EXPECT_TRUE(box.getBool("open"));
  buttons->EndDialogue();
  EXPECT_FALSE(box.getBool("open"));
  buttons->StartDialogue();
  EXPECT_TRUE(box.getBool("open"));
  visitor.transform.setPosition({20, 0, 0});
  step();
  EXPECT_FALSE(box.getBool("open"));
  buttons->StartDialogue();
  EXPECT_TRUE(box.getBool("open"));
}

class DoorTest : public ZoneTest {
 protected:
  DoorTest() {
    auto& d = zone("Door", 0);
    auto& look = w.createObject("Look", &d);
    anim = &look.add<AnimationController>();
    theDoor = &d.add<door>();
    step();
  }
  int pulse() const { return anim->getInteger("Anim"); }
  AnimationController* anim = nullptr;
  door* theDoor = nullptr;
};

TEST_F(DoorTest, FindsItsControllerAndPulsesForOneFrameOnTheHerosTouch) {
  EXPECT_EQ(theDoor->animator.get(), anim);
  EXPECT_EQ(pulse(), 0);
  walker("Player", 0.5f);
  step();
  EXPECT_EQ(pulse(), 1);  // what the controller reads after this frame's late updates
  step();
  EXPECT_EQ(pulse(), 0);
  for (int i = 0; i < 5; ++i) {
    step();
    EXPECT_EQ(pulse(), 0);
  }
}

TEST_F(DoorTest, OthersDoNotOpenIt) {
  walker("mob", 0.5f);
  walker("player", -0.5f);
  step();
  EXPECT_EQ(pulse(), 0);
}

}  // namespace

namespace {

// The shipped door: its controller has to catch the pulse, which lasts one frame.
TEST(DoorLook, TheControllerOpensOnThePulseAndClosesAgain) {
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  w.facility<Physics2D>().gravity = {0, 0};
  auto& d = w.createObject("Door");
  d.add<BoxCollider2D>().isTrigger = true;
  auto& look = w.createObject("Look", &d);
  look.add<SpriteDrawer>();
  auto& anim = look.add<AnimationController>();
  anim.controller = "controllers/items/Door.json";
  d.add<door>();
  w.runFrame(0.02f);
  EXPECT_EQ(anim.currentState(), "Closed");
  auto& hero = w.createObject("Hero");
  hero.tag = "Player";
  hero.transform.setPosition({5, 0, 0});
  hero.add<Body2D>().gravityScale = 0;
  hero.add<BoxCollider2D>();
  w.runFrame(0.02f);
  hero.transform.setPosition({0.5f, 0, 0});
  w.runFrame(0.02f);
  EXPECT_EQ(anim.currentState(), "Open");
  EXPECT_EQ(look.get<SpriteDrawer>()->image, "sprites/items/door_open.svg");
  w.runFrame(0.02f);
  EXPECT_EQ(anim.getInteger("Anim"), 0);
  EXPECT_EQ(anim.currentState(), "Open");
  for (int i = 0; i < 5 * 50; ++i) w.runFrame(0.02f);
  EXPECT_EQ(anim.currentState(), "Closed");
  EXPECT_TRUE(w.log().lines().empty());
}

}  // namespace

namespace {

// A box that opens is heard each time it opens, not while it stays open, and a part that
// the scene starts with in view is no news.
TEST(ShowSoundTest, PlaysEachTimeTheWatchedObjectComesIntoView) {
  World w;
  auto& box = w.createObject("Box");
  box.setActive(false);
  auto& shown = w.createObject("Shown");
  auto& cue = w.createObject("Cue");
  auto& sound = w.createObject("Sound", &cue).add<SoundSource>();
  auto& quiet = cue.add<ShowSound>();
  quiet.watched = Ref<SceneObject>(shown);
  quiet.sound = Ref<SoundSource>(sound);
  auto& s = cue.add<ShowSound>();
  s.watched = Ref<SceneObject>(box);
  s.sound = Ref<SoundSource>(sound);
  // shown or hidden on the frames before each one runs
  const bool open[] = {false, true, true, true, false, false, true, false, true};
  for (bool o : open) {
    box.setActive(o);
    w.runFrame(0.02f);
  }
  EXPECT_EQ(s.plays(), 3);
  EXPECT_EQ(quiet.plays(), 0);
  EXPECT_EQ(w.facility<Audio>().recording()->count("Cue/Sound"), 3);
}

}  // namespace

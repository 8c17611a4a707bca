/*
 * Checks how a fighter's combat side answers touches, hits and attack presses in a match of two.
 * Touches are handed to the first fighter directly, and the tests then read its flags, HP,
 * position and animation. Effects that are drawn, counted or removed over time also need frames to
 * run, and random values can be queued beforehand to fix a draw.
 */
#include "battle/fighter/PlayerCombat.h"

#include <gtest/gtest.h>

#include "battle/support/fighter.h"
#include "battle/support/match_scene.h"
#include "battle/fighter/PlayerCombatTrigger.h"
#include "input/input.h"

using namespace battle_test;

namespace {

struct PlayerCombatTest : ::testing::Test {
  engine::World w;
  MatchView m{w};

  void SetUp() override {
    // Equal lower and upper damage makes an unqueued draw 10, so HP changes can be predicted.
    load(w, matchScene(3, {fighterObject({.id = "p1", .playerID = 0, .position = {0, 0, 0}, .damageMin = 10, .damageMax = 10}),
                           fighterObject({.id = "p2", .playerID = 1, .position = {2, 0, 0}, .damageMin = 10, .damageMax = 10})}));
    w.runFrame(0.02f);
    m.gm().isGame = true;
  }
  FighterView f(int i) const { return {*w.find(i == 0 ? "Fighter p1" : "Fighter p2")}; }
  // The default place is far from both fighters, so an object acts only through the touch the test
  // hands over.
  engine::SceneObject& make(const char* tag, engine::Vec3 at = {50, 50, 0}) {
    auto& o = w.createObject(std::string("thing ") + tag);
    o.tag = tag;
    o.transform.setPosition(at);
    o.add<engine::BoxCollider2D>().isTrigger = true;
    return o;
  }
  void touch(const char* tag) { f(0).touch(make(tag)); }
  float hp(int i) const { return f(i).data().HP; }
};

TEST_F(PlayerCombatTest, PortalsMoveTheFighterToTheirFixedPlaces) {
  struct Case {
    const char* tag;
    engine::Vec3 to;
  } cases[] = {{"Dark", {-11.29f, 53.29f, 0}}, {"Dark2", {-18, -16, 0}}, {"Dark3", {90, 12.3f, 0}}};
  for (auto c : cases) {
    touch(c.tag);
    EXPECT_EQ(f(0).position(), c.to) << c.tag;
  }
}

TEST_F(PlayerCombatTest, WeaponPickupsSetTheAttackAndLandAtTheDrawnPoint) {
  // Each fighter draws x then y every frame; the first fighter's are the first two.
  for (float v : {-15.0f, 19.0f, 0.0f, 0.0f}) w.random().queue(v);
  // This frame has to come before the touch: it draws the point at which the pickup then lands.
  w.runFrame(0.02f);
  auto& pickup = make("Weapon");
  f(0).touch(pickup);
  EXPECT_EQ(f(0).combat().t, 1);
  EXPECT_EQ(pickup.transform.position(), engine::Vec3(-15, 19, 0));
  touch("Weapon4");
  EXPECT_EQ(f(0).combat().t, 2);
  touch("Weapon5");
  EXPECT_EQ(f(0).combat().t4, 1);
  EXPECT_EQ(f(0).combat().t, 2);
}

TEST_F(PlayerCombatTest, SpecialWeaponsReplaceEachOtherAndAreRemoved) {
  auto& one = make("we1");
  f(0).touch(one);
  EXPECT_EQ(f(0).combat().w, 1);
  touch("we4");
  EXPECT_EQ(f(0).combat().w, 0);
  EXPECT_EQ(f(0).combat().w4, 1);
  EXPECT_EQ(f(0).combat().t, 0) << "special pickups leave the attack weapon alone";
  w.runFrame(0.02f);
  // The removal is checked only after a frame has run.
  EXPECT_EQ(w.find("thing we1"), nullptr);
}

TEST_F(PlayerCombatTest, HazardsHurtAndTheHealingSpotHeals) {
  struct Case {
    const char* tag;
    float change;
  } cases[] = {{"mob", -10}, {"danger", -10}, {"arrow3", -10}, {"arrow", -10}, {"help", +10}, {"Weapon3", 0}};
  for (auto c : cases) {
    // Starting each row at 50 leaves room to see both a loss and a gain.
    f(0).data().HP = 50;
    touch(c.tag);
    EXPECT_FLOAT_EQ(hp(0), 50 + c.change) << c.tag;
  }
  EXPECT_EQ(f(0).combat().t3, 1) << "an arrow also arms the attack";
}

TEST_F(PlayerCombatTest, AfterWeapon5ArrowsNoLongerHurt) {
  touch("Weapon5");
  touch("arrow");
  touch("arrow3");
  EXPECT_FLOAT_EQ(hp(0), 100);
  EXPECT_EQ(f(0).combat().t3, 1);
}

TEST_F(PlayerCombatTest, PoisonStrikesOnceOnThe119thFrameStep) {
  touch("daje");
  EXPECT_EQ(f(0).combat().ty, 1);
  // The strike falls when the ty value after contact plus the steps run reaches 120: 1 + 119 here,
  // and 2 + 118 after two contacts.
  for (int i = 0; i < 118; ++i) w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(hp(0), 100);
  w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(hp(0), 90);
  EXPECT_EQ(f(0).combat().ty, 0);
  EXPECT_EQ(f(0).combat().ty1, 1);
  touch("daje");  // spent: it cannot start again
  // 200 steps are more than a full countdown, so a poison that had started again would have struck
  // by now.
  for (int i = 0; i < 200; ++i) w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(hp(0), 90);
}

TEST_F(PlayerCombatTest, EachFurtherPoisonContactBringsTheStrikeAFrameEarlier) {
  touch("daje");
  touch("daje");
  EXPECT_EQ(f(0).combat().ty, 2);
  for (int i = 0; i < 117; ++i) w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(hp(0), 100);
  w.runFrame(0.02f);
  EXPECT_FLOAT_EQ(hp(0), 90);
}

TEST_F(PlayerCombatTest, TheWeaponAreaHitsTheOtherFighterButNeverItsOwn) {
  auto* area = f(0).root.findChild("Weapon");
  auto* trigger = area->get<game::PlayerCombatTrigger>();
  // The area gets its owner's own body first, which must cost the owner nothing.
  trigger->triggerBegin(*f(0).root.get<engine::Collider2D>());
  EXPECT_FLOAT_EQ(hp(0), 100);
  auto& rock = make("Untagged");
  trigger->triggerBegin(*rock.get<engine::Collider2D>());
  // The queued 7 is used as it is, even though the fighter's damage range is 10 to 10, which gives
  // 100 - 7 = 93.
  w.random().queue(7);
  trigger->triggerBegin(*f(1).root.get<engine::Collider2D>());
  EXPECT_FLOAT_EQ(hp(1), 93) << "the striker's own draw";
  EXPECT_FLOAT_EQ(hp(0), 100);
}

TEST_F(PlayerCombatTest, AttackPressSetsTheTriggerAndCodesOfTheHeldWeapons) {
  struct Case {
    float t, t3, w, w2, w3, w4;
    bool attack;
    int anim;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, false, 0}, {1, 0, 0, 0, 0, 0, true, 0},   {2, 0, 0, 0, 0, 0, true, 0},
      {0, 1, 0, 0, 0, 0, true, 0},  {0, 0, 1, 0, 0, 0, true, 111}, {0, 0, 0, 1, 0, 0, true, 222},
      {1, 0, 0, 0, 0, 1, true, 444}, {0, 0, 0, 0, 1, 0, false, 0},
  };
  auto& in = engine::input(w);
  for (auto c : cases) {
    auto& k = f(0).combat();
    // Writing the fields directly, without touches, leaves PlayerController's walk flags clear, so
    // it does not overwrite the Anim code under test.
    k.t = c.t, k.t3 = c.t3, k.w = c.w, k.w2 = c.w2, k.w3 = c.w3, k.w4 = c.w4;
    auto& a = f(0).anim();
    // The trigger and Anim keep their values between rows, so both are cleared before each press.
    a.resetTrigger("Attack");
    a.setInteger("Anim", 0);
    in.pointerDown({10, 10});
    w.runFrame(0.02f);
    // Releasing after the frame lets the next row's pointerDown count as a new press.
    in.pointerUp({10, 10});
    EXPECT_EQ(a.getTrigger("Attack"), c.attack) << c.t << c.t3 << c.w << c.w2 << c.w3 << c.w4;
    EXPECT_EQ(a.getInteger("Anim"), c.anim) << c.t << c.t3 << c.w << c.w2 << c.w3 << c.w4;
  }
}

TEST_F(PlayerCombatTest, NoAttackBeforeTheMatchRuns) {
  m.gm().isGame = false;
  // A held weapon would normally set the trigger, so only the stopped match can explain its
  // absence.
  f(0).combat().t = 1;
  engine::input(w).pointerDown({10, 10});
  w.runFrame(0.02f);
  EXPECT_FALSE(f(0).anim().getTrigger("Attack"));
}

TEST_F(PlayerCombatTest, AnAmountThatIsNotANumberIsDropped) {
  // A NaN taken into HP would stay there, and since comparisons with NaN are false, a check for
  // zero could not end the fighter.
  f(0).combat().RPC_Hit(std::nanf(""));
  f(0).combat().RPC_Hit2(INFINITY);
  EXPECT_FLOAT_EQ(hp(0), 100);
  // The hit takes all 100 HP; the revival fills it again, so the death shows only in the other
  // side's score.
  f(0).combat().RPC_Hit(100);
  EXPECT_FLOAT_EQ(hp(0), 100) << "a real hit still kills and revives";
  EXPECT_EQ(m.gm().components.secondPlayerScore, 1);
}

// A copy spawned by the other phone may be hit before its own first frame.
TEST(PlayerCombatBeforeItsFirstFrame, AHitStillCounts) {
  engine::World w;
  load(w, matchScene(3, {fighterObject({.id = "p1", .playerID = 0, .position = {0, 0, 0}}),
                         fighterObject({.id = "p2", .playerID = 1, .position = {2, 0, 0}})}));
  FighterView p2{*w.find("Fighter p2")};
  // No frame has run yet, so the hit must find the fighter's data without relying on first-frame
  // setup, and without logging an error.
  p2.combat().RPC_Hit(10);
  EXPECT_FLOAT_EQ(p2.data().HP, 90);
  EXPECT_EQ(w.log().errorCount(), 0u);
}

}  // namespace

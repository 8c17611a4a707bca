#include "battle/fighter/PlayerController.h"

#include <gtest/gtest.h>

#include "battle/match/VirtualJoystick.h"
#include "battle/support/fighter.h"
#include "battle/support/match_scene.h"

using namespace battle_test;

namespace {

struct PlayerControllerTest : ::testing::Test {
  engine::World w;
  MatchView m{w};

  void SetUp() override {
    load(w, matchScene(3, nlohmann::json::array({fighterObject({.id = "p1", .position = {0, 0, 0}})})));
    w.runFrame(0.02f);
    m.gm().isGame = true;
  }
  FighterView f() const { return {*w.find("Fighter p1")}; }
  // A fresh pickup each time: the combat side removes some of them.
  void pick(const char* tag) {
    auto& o = w.createObject(std::string("pick ") + tag);
    o.tag = tag;
    o.transform.setPosition({50, 50, 0});
    o.add<engine::BoxCollider2D>().isTrigger = true;
    f().touch(o);
  }
  void stick(float x, float z) { game::VirtualJoystick::joystickMoveDir(w) = {x, 0, z}; }
  int anim() const { return f().anim().getInteger("Anim"); }
  bool moving() const { return f().anim().getBool("isMove"); }
};

TEST_F(PlayerControllerTest, PickupsSetTheirWalkFlags) {
  struct Case {
    std::vector<const char*> picks;
    float t3, t4, t5, t6, w, w2, w3, w4, w5;
  } cases[] = {
      {{"Weapon"}, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {{"Weapon", "Weapon4"}, 0, 0, 0, 1, 0, 0, 0, 0, 0},
      {{"we2", "Weapon"}, 1, 0, 0, 0, 0, 1, 0, 0, 0},   // the weapons leave the specials alone
      {{"Weapon", "we2"}, 0, 0, 0, 0, 0, 1, 0, 0, 0},   // a special clears everything else
      {{"we1", "we5"}, 0, 0, 0, 0, 0, 0, 0, 0, 1},
      {{"Weapon3", "Weapon5"}, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {{"weapon"}, 0, 0, 0, 0, 0, 0, 0, 0, 0},  // tags are case-sensitive
  };
  for (auto& c : cases) {
    auto& p = f().move();
    p.t3 = p.t4 = p.t5 = p.t6 = p.w = p.w2 = p.w3 = p.w4 = p.w5 = 0;
    for (auto* tag : c.picks) pick(tag);
    std::string what = c.picks.front();
    EXPECT_EQ(p.t3, c.t3) << what;
    EXPECT_EQ(p.t4, c.t4) << what;
    EXPECT_EQ(p.t5, c.t5) << what;
    EXPECT_EQ(p.t6, c.t6) << what;
    EXPECT_EQ(p.w, c.w) << what;
    EXPECT_EQ(p.w2, c.w2) << what;
    EXPECT_EQ(p.w3, c.w3) << what;
    EXPECT_EQ(p.w4, c.w4) << what;
    EXPECT_EQ(p.w5, c.w5) << what;
  }
}

TEST_F(PlayerControllerTest, AnimationCodesFollowTheFlagAndTheStick) {
  struct Case {
    const char* pick;
    int idle, moving;
  } cases[] = {{"Weapon4", 11, 12}, {"Weapon", 2, 22},   {"Weapon3", 3, 33},   {"Weapon5", 40, 41},   {"we1", 100, 101},
               {"we2", 200, 201},   {"we3", 300, 301}, {"we4", 400, 401}, {"we5", 500, 501}};
  for (auto c : cases) {
    pick(c.pick);
    stick(0, 0);
    w.runFrame(0.02f);
    EXPECT_EQ(anim(), c.idle) << c.pick;
    stick(0, 1);
    w.runFrame(0.02f);
    EXPECT_EQ(anim(), c.moving) << c.pick;
  }
}

TEST_F(PlayerControllerTest, TheLaterRowWinsAndIsMoveFreezesWhileAWeaponIsHeld) {
  pick("we2");
  pick("Weapon");
  stick(1, 0);
  w.runFrame(0.02f);
  EXPECT_EQ(anim(), 201);
  EXPECT_FALSE(moving()) << "frozen at its last value while t3 is held";
  pick("we2");  // clears t3: isMove follows the stick again
  w.runFrame(0.02f);
  EXPECT_TRUE(moving());
  stick(0, 0);
  w.runFrame(0.02f);
  EXPECT_FALSE(moving());
  EXPECT_EQ(anim(), 200);
}

TEST_F(PlayerControllerTest, WithNoFlagAnimIsLeftAlone) {
  f().anim().setInteger("Anim", 7);
  stick(1, 0);
  w.runFrame(0.02f);
  EXPECT_EQ(anim(), 7);
  EXPECT_TRUE(moving());
}

TEST_F(PlayerControllerTest, TheOwnedFighterMovesAndFacesTheWayItWalks) {
  auto* sprite = f().root.findChild("Sprite");
  stick(1, 0);
  w.runFrame(0.02f);  // one step of 0.02 s at 5 per second
  EXPECT_NEAR(f().position().x, 0.1f, 1e-5);
  EXPECT_EQ(sprite->transform.localScale, engine::Vec3(1, 1, 0));
  stick(-0.5f, 0.5f);
  w.runFrame(0.02f);
  EXPECT_NEAR(f().position().x, 0.05f, 1e-5);
  EXPECT_NEAR(f().position().y, 0.05f, 1e-5);
  EXPECT_EQ(sprite->transform.localScale, engine::Vec3(-1, 1, 0));
  stick(0, 1);
  w.runFrame(0.02f);
  EXPECT_EQ(sprite->transform.localScale, engine::Vec3(-1, 1, 0)) << "no horizontal push keeps the facing";
}

// What the stream carries for a fighter: its position, its facing, then the round its
// phone has reached. The facing is taken only as a plain left or right, and a stream
// that ends after the position (an older phone) keeps the last one.
TEST_F(PlayerControllerTest, TheStreamCarriesPositionFacingAndRound) {
  using engine::net::StateStream;
  using engine::net::Value;
  auto* sprite = f().root.findChild("Sprite");
  stick(-1, 0);
  w.runFrame(0.02f);
  m.gm().OnRound_End(1);  // a round over: this phone is in the second
  StateStream out;
  f().move().writeState(out);
  ASSERT_EQ(out.values().size(), 3u);
  EXPECT_EQ(out.values()[1], -1.0);
  EXPECT_EQ(out.values()[2], 1);

  struct Case {
    Value values;
    float facing;  // the sprite's horizontal scale after the read
  };
  const Case cases[] = {
      {Value::array({Value::array({1, 2, 0}), 1.0, 1}), 1},
      {Value::array({Value::array({1, 2, 0}), -1.0, 2}), -1},  // a round ahead: taken
      {Value::array({Value::array({1, 2, 0})}), -1},            // no facing: kept
      {Value::array({Value::array({1, 2, 0}), 0.5}), -1},       // not a side: kept
      {Value::array({Value::array({1, 2, 0}), "left"}), -1},    // not a number: kept
      {Value::array({Value::array({1, 2, 0}), 1.0, "x"}), 1},   // a round that is no number: taken
  };
  for (const auto& c : cases) {
    StateStream in(c.values);
    f().move().readState(in);
    EXPECT_EQ(sprite->transform.localScale.x, c.facing) << c.values.dump();
    EXPECT_EQ(f().move().targetPosition, engine::Vec3(1, 2, 0)) << c.values.dump();
  }
  // Written in the round that ended here: neither place nor facing is taken, but the
  // phone was heard.
  stick(0, 0);
  w.runFrame(0.5f);
  StateStream stale(Value::array({Value::array({9, 9, 0}), -1.0, 0}));
  f().move().readState(stale);
  EXPECT_EQ(f().move().targetPosition, engine::Vec3(1, 2, 0));
  EXPECT_EQ(sprite->transform.localScale.x, 1);
  EXPECT_EQ(f().move().silentFor(), 0.0);
}

TEST_F(PlayerControllerTest, PauseStopsWalkingButNotTheAnimation) {
  pick("Weapon");
  m.gm().isPause = true;
  stick(1, 0);
  w.runFrame(0.02f);
  EXPECT_EQ(f().position(), engine::Vec3(0, 0, 0));
  EXPECT_EQ(anim(), 22);
}

TEST_F(PlayerControllerTest, NoInputBeforeTheMatchRuns) {
  m.gm().isGame = false;
  stick(1, 1);
  w.runFrame(0.02f);
  EXPECT_EQ(f().position(), engine::Vec3(0, 0, 0));
  EXPECT_FALSE(moving());
}

}  // namespace

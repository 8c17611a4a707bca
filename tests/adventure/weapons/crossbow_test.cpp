#include "adventure/weapons/Crossbow.h"

#include "adventure/adventure_fixture.h"
#include "adventure/weapons/Ammo.h"
#include "adventure/weapons/arrow2.h"
#include "adventure/weapons/arrowtarg.h"
#include "adventure/weapons/targ.h"

namespace game::testing {
namespace {

class CrossbowTest : public AdventureTest {
 protected:
  SceneObject& cameraObject = make("Main Camera", "MainCamera", {0, 0, -10});
  Camera& camera = cameraObject.add<Camera>();
  targ& state = make("Hero", "Player").add<targ>();
  SceneObject& bowObject = make("Crossbow", "Untagged", {2, 1, 0});
  SceneObject& shotPoint = make("ShotPoint", "Untagged", {0.5f, 0, 0}, &bowObject);
  Crossbow& bow = bowObject.add<Crossbow>();

  void SetUp() override {
    bow.ammo = &world.assets().templ("Adventure/Weapons/Bolt");
    bow.shotDir = shotPoint;
    bow.lol = state;
    bow.startTime = 1;
  }
  Vec2 aim;
  void pointAt(Vec3 p) {
    aim = camera.worldToScreen(p);
    input(world).pointerMove(aim);
  }
  void press() {
    input(world).pointerDown(aim);
    input(world).pointerUp(aim);
  }
  int missiles() { return static_cast<int>(world.findAllWithTag("arrow").size()); }
  float cooldown() { return field<float>(bow, "timeShot"); }
};

// Frames of 0.25 s and a 1 s cooldown: after a shot, four frames count down and the
// fifth shoots again.
TEST_F(CrossbowTest, CooldownCountsFourFramesThenShoots) {
  state.t3 = 1;
  pointAt({5, 1, 0});
  std::vector<float> cooldowns;
  for (int i = 0; i < 11; ++i) {
    press();
    world.runFrame(0.25f);
    cooldowns.push_back(cooldown());
    if (i == 4) { EXPECT_EQ(missiles(), 1); }
    if (i == 5) { EXPECT_EQ(missiles(), 2); }
  }
  // A cooldown of 1 right after a frame is a shot in that frame.
  EXPECT_EQ(cooldowns, (std::vector<float>{1, 0.75f, 0.5f, 0.25f, 0, 1, 0.75f, 0.5f, 0.25f, 0, 1}));
}

TEST_F(CrossbowTest, AimsAlwaysButShootsOnlyWithARangedWeapon) {
  pointAt({2, 4, 0});  // straight above the crossbow
  bow.offset = 10;
  press();
  world.runFrame(0.1f);
  EXPECT_NEAR(bowObject.transform.rotation(), 100, 1e-3f);
  EXPECT_EQ(missiles(), 0);

  // A cooldown in progress waits while no ranged weapon is held.
  state.t4 = 1;
  press();
  world.runFrame(0.1f);
  EXPECT_EQ(missiles(), 1);
  state.t4 = 0;
  frames(5, 0.1f);
  EXPECT_EQ(cooldown(), 1);

  // The missile leaves from the shot point with the crossbow's rotation.
  auto bolts = world.findAllWithTag("arrow");
  ASSERT_EQ(bolts.size(), 1u);
  EXPECT_NEAR(bolts[0]->transform.rotation(), 100, 1e-3f);
}

TEST_F(CrossbowTest, APointerOnTheCrossbowPointsItAtItsOffset) {
  bow.offset = -30;
  pointAt(bowObject.transform.position());
  world.runFrame(0.1f);
  EXPECT_NEAR(bowObject.transform.rotation(), -30, 1e-2f);
}

// A press in the frame in which the cooldown reaches 0 does not shoot.
TEST_F(CrossbowTest, APressInTheFrameTheCooldownEndsIsLost) {
  state.t3 = 1;
  pointAt({5, 1, 0});
  press();
  world.runFrame(0.5f);
  press();
  world.runFrame(0.5f);
  press();
  world.runFrame(0.5f);
  EXPECT_EQ(cooldown(), 0);
  EXPECT_EQ(missiles(), 1);
  world.runFrame(0.5f);
  EXPECT_EQ(cooldown(), 0);  // ready, but nothing pressed
  press();
  world.runFrame(0.5f);
  EXPECT_EQ(cooldown(), 1);  // shot
}

// The missile flies along its own x axis, its area switches on at 0.3 s and it is gone
// destroyTime seconds after its first frame.
TEST_F(CrossbowTest, MissileAreaAndLifetime) {
  struct Case {
    float destroyTime;
    int framesAlive;  // of 0.05 s, counting its first
    bool areaEverOn;
  };
  for (Case c : {Case{0.2f, 5, false}, Case{0.5f, 11, true}}) {
    SCOPED_TRACE(c.destroyTime);
    SceneObject& missile = make("Missile", "arrow", {0, 0, 0});
    missile.transform.localRotation = 90;
    auto& area = missile.add<BoxCollider2D>();
    Ammo& ammo = missile.add<Ammo>();
    ammo.speed = 2;
    ammo.destroyTime = c.destroyTime;
    Ref<SceneObject> alive = missile;
    bool everOn = false;
    int framesAlive = 0;
    for (int i = 0; i < 20 && alive; ++i) {
      world.runFrame(0.05f);
      if (!alive) break;
      ++framesAlive;
      if (!alive->destroyPending()) everOn = everOn || area.enabled;
      if (i == 0) { EXPECT_FALSE(area.enabled); }
      if (i == 1) { EXPECT_NEAR(alive->transform.position().y, 0.2f, 1e-5f); }  // up, its own x axis
    }
    EXPECT_EQ(framesAlive, c.framesAlive - 1);
    EXPECT_EQ(everOn, c.areaEverOn);
  }
}

TEST_F(CrossbowTest, AMissileWithoutAnAreaSaysSoAndStillFlies) {
  SceneObject& missile = make("Missile");
  Ammo& ammo = missile.add<Ammo>();
  ammo.speed = 1;
  ammo.destroyTime = 1;
  frames(10, 0.1f);
  EXPECT_TRUE(world.log().contains("no collision area"));
  EXPECT_EQ(world.log().errorCount(), 2u);  // once from the launch, once from the flight
  EXPECT_GT(missile.transform.position().x, 0.5f);
}

// Gone in the first frame whose summed age reaches 1.4 s (two frames of 0.7 sum to
// exactly 1.4 in 32-bit floats).
TEST_F(CrossbowTest, FixedMissileIsGoneWhenItsAgeReachesItsEnd) {
  for (auto [dt, expected] : {std::pair{0.7f, 2}, {0.5f, 3}, {0.25f, 6}}) {
    SceneObject& a = make("Arrow");
    a.add<arrow2>().direction = {-5, 0};
    Ref<SceneObject> alive = a;
    int n = 0;
    while (alive && n < 100) {
      world.runFrame(dt);
      ++n;
    }
    EXPECT_EQ(n, expected) << dt;
  }
}

TEST_F(CrossbowTest, TargetShowsItsHitForTwoSeconds) {
  SceneObject& t = make("Target");
  make("Look", "Untagged", {0, 0, 0}, &t).add<AnimationController>().setInteger("Anim", 7);
  arrowtarg& target = t.add<arrowtarg>();
  frames(3, 0.5f);
  EXPECT_EQ(anim(t), 7);  // untouched, the animation is left alone
  touch(target, make("Bolt", "arrow"));
  world.runFrame(0.5f);
  EXPECT_EQ(anim(t), 7);
  touch(target, make("Hero", "Player"));
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) {
    world.runFrame(0.5f);
    shown.push_back(anim(t));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 0, 0}));  // 1 while 1 <= t <= 3
}

}  // namespace
}  // namespace game::testing

// The moving hazards and props: danger, danger2, mech, mps, circle.
#include <cmath>

#include "adventure/adventure_fixture.h"
#include "adventure/creatures/circle.h"
#include "adventure/creatures/danger.h"
#include "adventure/creatures/danger2.h"
#include "adventure/creatures/mech.h"
#include "adventure/creatures/mps.h"

namespace game::testing {
namespace {

class HazardTest : public AdventureTest {
 protected:
  SceneObject& hero = make("Hero", "Player");
  SceneObject& thing = make("Thing", "danger");
  void SetUp() override {
    thing.add<SpriteDrawer>();
    thing.add<AnimationController>();
  }
};

TEST_F(HazardTest, DangerShowsCodeOneForTwoSecondsAfterEachTouch) {
  danger& d = thing.add<danger>();
  world.runFrame(0.5f);
  touch(d, hero);
  std::vector<int> shown;
  for (int i = 0; i < 8; ++i) {
    if (i == 2) touch(d, hero);  // a second touch a second later
    world.runFrame(0.5f);
    shown.push_back(anim(thing));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 1, 1, 0, 0}));
  touch(d, make("Crate", "box"));
  EXPECT_EQ(anim(thing), 0);
}

// 280 frames of sliding, however long they take; the count is never reset, so a later
// touch slides it one frame.
TEST_F(HazardTest, Danger2SlidesFor280Frames) {
  danger2& d = thing.add<danger2>();
  d.direction = {3, 0};
  world.runFrame(1.0f / 30);
  touch(d, make("Crate", "box"));
  world.runFrame(1.0f / 30);
  EXPECT_EQ(thing.transform.position().x, 0);
  touch(d, hero);
  frames(300, 1.0f / 30);
  EXPECT_EQ(field<int>(d, "t2"), 280);
  EXPECT_NEAR(thing.transform.position().x, 280 * 3.0f / 30, 1e-3f);  // about 9.3 s of sliding
  touch(d, hero);
  frames(5, 1.0f / 30);
  EXPECT_EQ(field<int>(d, "t2"), 281);
  EXPECT_NEAR(thing.transform.position().x, 281 * 3.0f / 30, 1e-3f);
}

// Touches reported in a physics step add that step's length to the accumulator; past
// one second of them the device shows 2, within 2 s of the latest touch.
TEST_F(HazardTest, MechAccumulatesThePhysicsStepsOfItsTouches) {
  mech& m = thing.add<mech>();
  struct Toucher : Behaviour {
    mech* target = nullptr;
    SceneObject* hero = nullptr;
    int left = 0;
    void physicsStep() override {
      if (left-- > 0) target->triggerBegin(*hero->get<Collider2D>());
    }
  };
  areaOf(hero);
  Toucher& toucher = make("Toucher").add<Toucher>();
  toucher.target = &m;
  toucher.hero = &hero;
  world.runFrame(0.02f);
  toucher.left = 50;  // 50 touches of 0.02 s: exactly 1, not more
  frames(50, 0.02f);
  EXPECT_NEAR(field<float>(m, "t2"), 1.0f, 1e-4f);
  EXPECT_EQ(anim(thing), 1);
  toucher.left = 1;
  frames(1, 0.02f);
  EXPECT_EQ(anim(thing), 2);
  frames(100, 0.02f);  // 2 s after the latest touch
  EXPECT_EQ(anim(thing), 0);

  toucher.left = 50;  // past 2 the accumulator drops to 0
  frames(52, 0.02f);
  EXPECT_EQ(field<float>(m, "t2"), 0);
}

TEST_F(HazardTest, MechTouchedOnceShowsOneThenZero) {
  mech& m = thing.add<mech>();
  world.runFrame(0.5f);
  touch(m, hero);
  EXPECT_EQ(anim(thing), 1);
  frames(4, 0.5f);
  EXPECT_EQ(anim(thing), 1);
  world.runFrame(0.5f);
  EXPECT_EQ(anim(thing), 0);
}

class PropTest : public AdventureTest {};

// A negative P patrols between px - |P| and px + |P|; a positive one settles at px + P
// and steps to and fro about it, flipping every frame when 0 <= direction.x < 1.
TEST_F(PropTest, MpsFollowsTheEdgeRules) {
  SceneObject& marker = make("Marker");
  SceneObject& o = make("Platform", "Untagged", {0, 1, 2});
  SpriteDrawer& sprite = o.add<SpriteDrawer>();
  mps& m = o.add<mps>();
  m.point = marker;
  m.speed = 2;
  m.positionOfPatrol = -4;
  m.direction = {1, 0};
  float lo = 0, hi = 0;
  for (int i = 0; i < 200; ++i) {
    world.runFrame(0.05f);
    lo = std::min(lo, o.transform.position().x);
    hi = std::max(hi, o.transform.position().x);
  }
  EXPECT_NEAR(lo, -4.1f, 0.11f);
  EXPECT_NEAR(hi, 4.1f, 0.11f);
  EXPECT_EQ(o.transform.position().z, 0);
  EXPECT_EQ(o.transform.position().y, 1);

  o.transform.localPosition = {0, 1, 0};
  m.positionOfPatrol = 4;
  m.direction = {0.5f, 0};
  frames(20, 0.05f);  // two units at 0.1 a frame
  EXPECT_NEAR(o.transform.position().x, 2, 1e-4f);
  frames(21, 0.05f);
  std::vector<bool> flips;
  std::vector<bool> above;
  for (int i = 0; i < 4; ++i) {
    world.runFrame(0.05f);
    flips.push_back(sprite.flipX);
    above.push_back(o.transform.position().x >= 4);
  }
  EXPECT_NE(flips[0], flips[1]);
  EXPECT_NE(flips[1], flips[2]);
  EXPECT_NE(above[0], above[1]);
  EXPECT_NE(above[1], above[2]);
}

// A unit circle about (center + radius, center + radius), whatever radius says; the
// first frame shows the angle before its increment.
TEST_F(PropTest, CircleOrbitsAndWrapsAt360) {
  SceneObject& centre = make("Centre");
  SceneObject& o = make("Saw");
  circle& c = o.add<circle>();
  field<Ref<SceneObject>>(c, "center") = centre;
  world.runFrame(0.25f);
  EXPECT_NEAR(o.transform.position().x, 3, 1e-5f);
  EXPECT_NEAR(o.transform.position().y, 2, 1e-5f);
  for (int i = 0; i < 20; ++i) {
    world.runFrame(0.25f);
    Vec3 p = o.transform.position();
    EXPECT_NEAR(distance2D(p, {2, 2, 0}), 1, 1e-4f);
  }
  // It follows a moving centre.
  centre.transform.localPosition = {10, 0, 0};
  world.runFrame(0.25f);
  EXPECT_NEAR(distance2D(o.transform.position(), {12, 2, 0}), 1, 1e-4f);

  // The angle restarts at 360, not at 2 pi: after 180 s with the start values.
  float& angle = field<float>(c, "angle");
  angle = 359.5f;
  world.runFrame(0.25f);
  EXPECT_EQ(angle, 0);
  world.runFrame(0.25f);
  EXPECT_NEAR(angle, 0.5f, 1e-6f);
}

}  // namespace
}  // namespace game::testing

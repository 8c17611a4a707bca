// The patrol-and-chase creatures mob and mob2.
#include "adventure/adventure_fixture.h"
#include "adventure/creatures/mob.h"
#include "adventure/creatures/mob2.h"
#include "adventure/hero/Play.h"

namespace game::testing {
namespace {

// A marker at the origin, a hero far away (its Play only holds the attack flag), and a
// creature with a sprite and a controller.
class PatrolTest : public AdventureTest {
 protected:
  SceneObject& marker = make("Marker");
  SceneObject& hero = make("Hero", "Player", {100, 0, 0});
  Play& heroPlay = hero.add<Play>();
  SceneObject& body = make("Slime", "mob");
  mob* creature = nullptr;

  void SetUp() override { heroPlay.enabled = false; }
  mob& makeMob(float x, int P, bool chill = false) {
    body.transform.localPosition = {x, 0, 0};
    body.add<SpriteDrawer>();
    body.add<AnimationController>();
    creature = &body.add<mob>();
    creature->speed = 1;
    creature->positionOfPatrol = P;
    creature->point = marker;
    creature->player = hero;
    creature->playerr = heroPlay;
    creature->stoppingDistance = 3;
    creature->chill = chill;
    creature->direction = {1, 0};
    return *creature;
  }
  float x() const { return body.transform.position().x; }
};

// Patrol by the edge rules: inside the area the facing step sends it right; right of
// px + P it keeps going right; with P <= 0 the marker test never starts a patrol.
TEST_F(PatrolTest, MobPatrolFollowsTheEdgeRules) {
  struct Case {
    float start;
    int P;
    bool sceneChill;
    float after10;  // x after ten frames of 0.1 s at speed 1
  };
  for (Case c : {Case{0, 4, false, 1}, Case{5, 4, true, 6}, Case{-2, 4, false, -1}, Case{0, -4, false, 0},
                 Case{0, 0, false, 0}}) {
    SCOPED_TRACE(c.start);
    SCOPED_TRACE(c.P);
    World fresh{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& m = fresh.createObject("Marker");
    SceneObject& h = fresh.createObject("Hero");
    h.transform.localPosition = {100, 0, 0};
    SceneObject& s = fresh.createObject("Slime");
    s.transform.localPosition = {c.start, 0, 3};
    s.add<SpriteDrawer>();
    s.add<AnimationController>();
    Play& p = h.add<Play>();
    p.enabled = false;
    mob& b = s.add<mob>();
    b.speed = 1;
    b.positionOfPatrol = c.P;
    b.point = m;
    b.player = h;
    b.playerr = p;
    b.stoppingDistance = 3;
    b.chill = c.sceneChill;
    for (int i = 0; i < 10; ++i) fresh.runFrame(0.1f);
    EXPECT_NEAR(s.transform.position().x, c.after10, 1e-4f);
    if (c.after10 != c.start) {
      EXPECT_EQ(s.transform.position().z, 0);
    }
    EXPECT_EQ(anim(s), 2);
  }
}

// Within stoppingDistance it runs at the hero; once the hero is away again it patrols
// if it ended within P of its marker, and stands otherwise.
TEST_F(PatrolTest, MobChasesAndReturnsToPatrol) {
  mob& m = makeMob(0, 4);
  world.runFrame(0.1f);
  EXPECT_TRUE(m.chill);
  hero.transform.localPosition = {2.5f, 1, 0};
  const Vec3 before = body.transform.position();
  world.runFrame(0.1f);
  EXPECT_TRUE(m.angry);
  EXPECT_TRUE(m.goBack);
  EXPECT_FALSE(m.chill);
  EXPECT_NEAR(distance2D(before, body.transform.position()), 0.1f, 1e-5f);
  world.runFrame(0.1f);
  EXPECT_EQ(anim(body), 0);  // angry from the previous frame

  hero.transform.localPosition = {100, 0, 0};
  world.runFrame(0.1f);
  EXPECT_FALSE(m.angry);
  EXPECT_FALSE(m.goBack);
  EXPECT_EQ(anim(body), 2);
  world.runFrame(0.1f);
  EXPECT_TRUE(m.chill);  // back within P of the marker
}

TEST_F(PatrolTest, MobStandsAfterAChaseThatEndedFarFromItsMarker) {
  mob& m = makeMob(0, 1);
  world.runFrame(0.1f);
  hero.transform.localPosition = {2.5f, 0, 0};
  for (int i = 0; i < 30; ++i) {
    hero.transform.localPosition = {body.transform.position().x + 2.5f, 0, 0};
    world.runFrame(0.1f);
  }
  hero.transform.localPosition = {100, 0, 0};
  world.runFrame(0.1f);
  const float stood = x();
  frames(10, 0.1f);
  EXPECT_FALSE(m.chill);
  EXPECT_FLOAT_EQ(x(), stood);
}

TEST_F(PatrolTest, MobKeepsItsModesWithTheHeroExactlyAtStoppingDistance) {
  mob& m = makeMob(0, 4);
  world.runFrame(0.1f);
  hero.transform.localPosition = {2, 0, 0};
  world.runFrame(0.1f);
  ASSERT_TRUE(m.angry);
  // The hero exactly 3 away from where the creature stands.
  m.speed = 0;
  body.transform.localPosition = {1, 0, 0};
  hero.transform.localPosition = {4, 0, 0};
  world.runFrame(0.1f);
  EXPECT_TRUE(m.angry);
  EXPECT_TRUE(m.goBack);
}

// A touch during the hero's attack kills it; outside one it starts the contact timer,
// whose end shows 0 while the hero is near and 2 while it is away.
TEST_F(PatrolTest, MobDiesWhenTouchedDuringAnAttack) {
  mob& m = makeMob(0, 4);
  world.runFrame(0.1f);
  touch(m, hero);
  EXPECT_EQ(anim(body), 1);
  EXPECT_EQ(field<float>(m, "t2"), 1);
  world.runFrame(0.1f);
  EXPECT_TRUE(world.find("Slime"));

  frames(21, 0.1f);  // t2 passes 3
  EXPECT_EQ(anim(body), 2);  // the hero is away
  hero.transform.localPosition = {x() + 2.9f, 0, 0};
  m.speed = 0;
  world.runFrame(0.1f);
  EXPECT_EQ(anim(body), 0);

  touch(m, make("Crate", "box"));
  EXPECT_EQ(anim(body), 0);
  heroPlay.t4 = 1;
  touch(m, hero);
  world.runFrame(0.1f);
  EXPECT_EQ(world.find("Slime"), nullptr);
}

class Patrol2Test : public PatrolTest {
 protected:
  mob2* walker = nullptr;
  mob2& makeMob2(Vec3 at, int P) {
    body.transform.localPosition = at;
    body.add<SpriteDrawer>();
    body.add<AnimationController>();
    walker = &body.add<mob2>();
    walker->speed = 1;
    walker->positionOfPatrol = P;
    walker->point = marker;
    walker->stoppingDistance = 3;
    return *walker;
  }
  bool& rightward() { return field<bool>(*walker, "moveingRight"); }
};

// The drift to the right cancels the patrol step one way and doubles it the other.
TEST_F(Patrol2Test, PatrolStandsOrRunsAtTwiceTheSpeed) {
  makeMob2({0, 0, 0}, 4);
  world.runFrame(0.1f);  // first frame: chill from here on, moveingRight still false
  EXPECT_TRUE(field<bool>(*walker, "chill"));
  EXPECT_FLOAT_EQ(x(), 0);
  rightward() = true;
  world.runFrame(0.1f);
  EXPECT_NEAR(x(), 0.2f, 1e-5f);
  EXPECT_EQ(anim(body), 1);
}

// It finds the hero by its tag; a hero straight to the left holds it still, one to the
// lower left pulls it down while the drift still takes it right.
TEST_F(Patrol2Test, ChaseNeverGoesLeft) {
  hero.transform.localPosition = {-2, 0, 0};
  makeMob2({0, 0, 0}, 0);
  world.runFrame(0.1f);
  EXPECT_EQ(walker->player.get(), &hero);
  EXPECT_NEAR(x(), 0, 1e-5f);
  hero.transform.localPosition = {-2, -2, 0};
  const Vec3 before = body.transform.position();
  world.runFrame(0.1f);
  const Vec3 after = body.transform.position();
  EXPECT_LT(after.y, before.y);
  EXPECT_GT(after.x, before.x);
}

TEST_F(Patrol2Test, GoesBackTowardItsMarkerOnceTheHeroIsAway) {
  marker.transform.localPosition = {0, 5, 0};
  makeMob2({0, 0, 0}, 1);
  float lastX = x();
  for (int i = 0; i < 100; ++i) {
    world.runFrame(0.1f);
    EXPECT_GE(x(), lastX - 1e-5f);
    lastX = x();
  }
  EXPECT_TRUE(field<bool>(*walker, "goBack"));
  EXPECT_GT(body.transform.position().y, 4);
}

TEST_F(Patrol2Test, DoorContactShowsCodeOne) {
  mob2& m = makeMob2({0, 0, 0}, 0);
  world.runFrame(0.1f);
  body.getInChildren<AnimationController>()->setInteger("Anim", 0);
  touch(m, make("Door", "door"));
  EXPECT_EQ(anim(body), 1);
  body.getInChildren<AnimationController>()->setInteger("Anim", 0);
  touch(m, hero);
  EXPECT_EQ(anim(body), 0);
}

}  // namespace
}  // namespace game::testing

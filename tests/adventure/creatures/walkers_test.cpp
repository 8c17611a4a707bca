// The wandering creatures: the shuttle walkers, the animals, en and move.
#include "adventure/adventure_fixture.h"
#include "adventure/creatures/animal.h"
#include "adventure/creatures/animal2.h"
#include "adventure/creatures/en.h"
#include "adventure/creatures/enemy.h"
#include "adventure/creatures/enemy2.h"
#include "adventure/creatures/enemy3.h"
#include "adventure/creatures/move.h"

namespace game::testing {
namespace {

class WalkerTest : public AdventureTest {
 protected:
  SceneObject& walker = make("Walker", "mob");
  SceneObject& hero = make("Hero", "Player");
  SpriteDrawer& sprite = walker.add<SpriteDrawer>();

  void SetUp() override { walker.add<AnimationController>(); }
  float x() const { return walker.transform.position().x; }
};

// Forward 10 s unflipped, back 10 s flipped, home after about 20 s; the clock restarts.
TEST_F(WalkerTest, EnemyShuttlesOnItsTwentySecondClock) {
  enemy& e = walker.add<enemy>();
  e.direction = {1, 0};
  // Frames of 0.125 s keep the clock exact.
  frames(40, 0.125f);
  EXPECT_NEAR(x(), 5, 1e-4f);
  EXPECT_FALSE(sprite.flipX);
  frames(48, 0.125f);  // 11 s: 79 frames forward, 9 back
  EXPECT_NEAR(x(), 9.875f - 1.125f, 1e-4f);
  EXPECT_TRUE(sprite.flipX);
  frames(73, 0.125f);  // the frame past 20 s still goes back, then the clock restarts
  EXPECT_NEAR(x(), 9.875f - 82 * 0.125f, 1e-4f);
  EXPECT_EQ(field<float>(e, "t"), 0);
  world.runFrame(0.125f);
  EXPECT_FALSE(sprite.flipX);
}

TEST_F(WalkerTest, TheWalkersFlipByTheirOwnRules) {
  struct Case {
    const char* type;
    Vec2 direction;
    bool forwardFlipX, backwardFlipX, forwardFlipY, backwardFlipY;
  };
  for (Case c : {Case{"enemy", {1, 0}, false, true, false, false}, Case{"enemy2", {0.5f, 0}, true, true, false, false},
                 Case{"enemy3", {0, 2}, false, false, false, true}, Case{"animal", {1, 0}, true, false, false, false},
                 Case{"animal2", {-1, 0}, false, true, false, false}}) {
    SCOPED_TRACE(c.type);
    World fresh{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& o = fresh.createObject("W");
    SpriteDrawer& s = o.add<SpriteDrawer>();
    o.add<AnimationController>();
    auto& b = static_cast<Behaviour&>(o.addComponent(reflect::findType(c.type)->make()));
    const reflect::FieldInfo* dir = b.typeInfo()->field("direction");
    *static_cast<Vec2*>(dir->at(b.typeInfo()->selfOf(&b))) = c.direction;
    fresh.runFrame(5);
    EXPECT_EQ(s.flipX, c.forwardFlipX);
    EXPECT_EQ(s.flipY, c.forwardFlipY);
    fresh.runFrame(7);  // 12 s
    EXPECT_EQ(s.flipX, c.backwardFlipX);
    EXPECT_EQ(s.flipY, c.backwardFlipY);
  }
}

// "Anim" 1 from a hero touch until the contact timer passes 3, two seconds later; a
// "door2" touch ends at 0 like any other non-hero touch.
TEST_F(WalkerTest, EnemyShowsTheTouchForTwoSeconds) {
  enemy& e = walker.add<enemy>();
  world.runFrame(0.5f);
  touch(e, hero);
  std::vector<int> shown;
  for (int i = 0; i < 6; ++i) {
    world.runFrame(0.5f);
    shown.push_back(anim(walker));
  }
  EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 1, 0, 0}));  // 0 once the timer is past 3
  frames(20, 0.5f);
  touch(e, hero);
  frames(4, 0.5f);
  EXPECT_EQ(anim(walker), 1);
  frames(1, 0.5f);
  EXPECT_EQ(anim(walker), 0);

  touch(e, hero);
  touch(e, make("Door", "door2"));
  EXPECT_EQ(anim(walker), 0);
}

// Until touched an animal stands (its clock and flip still run); touched at a clock of
// 8 s it runs forward 2 s and back 3 s, then stands. A factor is drawn every frame.
TEST_F(WalkerTest, AnimalsRunOnlyInTheirWindow) {
  struct Case {
    const char* type;
    float window;  // seconds of running after the touch
  };
  for (Case c : {Case{"animal", 5}, Case{"animal2", 1}}) {
    SCOPED_TRACE(c.type);
    World fresh{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& o = fresh.createObject("Animal");
    o.add<SpriteDrawer>();
    o.add<AnimationController>();
    auto& b = static_cast<Behaviour&>(o.addComponent(reflect::findType(c.type)->make()));
    *static_cast<Vec2*>(b.typeInfo()->field("direction")->at(b.typeInfo()->selfOf(&b))) = {1, 0};
    for (int i = 0; i < 32; ++i) fresh.runFrame(0.25f);  // 8 s
    EXPECT_EQ(o.transform.position().x, 0);
    SceneObject& h = fresh.createObject("Hero");
    h.tag = "Player";
    b.triggerBegin(areaOf(h));
    for (int i = 0; i < 200; ++i) fresh.random().queue(4);  // factor 4 on every frame
    const int running = static_cast<int>(c.window / 0.25f);
    for (int i = 0; i < running; ++i) fresh.runFrame(0.25f);
    EXPECT_EQ(o.getInChildren<AnimationController>()->getInteger("Anim"), 1);
    fresh.runFrame(0.25f);  // the window ends: factor 0
    EXPECT_EQ(o.getInChildren<AnimationController>()->getInteger("Anim"), 0);
    const float stop = o.transform.position().x;
    // The clock reads 8.25 .. 9.75 s in the first seven running frames (forward), 10 s
    // and more after (back); each frame moves 4 * 0.25.
    const int forward = std::min(running, 7);
    EXPECT_NEAR(stop, static_cast<float>(forward - (running - forward)), 1e-4f);
    for (int i = 0; i < 8; ++i) fresh.runFrame(0.25f);
    EXPECT_EQ(o.transform.position().x, stop);
    fresh.random().clearQueue();
  }
}

TEST_F(WalkerTest, EnStopsAtABuildingAndWalksTwoSecondsAt100) {
  Body2D& body = walker.add<Body2D>();
  en& e = walker.add<en>();
  e.direction = {1, 0};
  frames(10, 0.5f);
  EXPECT_NEAR(x(), 5, 1e-4f);
  touch(e, make("House", "build"));
  EXPECT_EQ(anim(walker), 1);
  touch(e, make("Tree", "tree"));
  EXPECT_EQ(anim(walker), 0);
  frames(188, 0.5f);  // 99 s
  EXPECT_NEAR(x(), 5, 1e-4f);
  EXPECT_FALSE(body.isKinematic());
  frames(6, 0.5f);  // 102 s: moving from 100 to 102
  EXPECT_TRUE(body.isKinematic());
  EXPECT_NEAR(x(), 7, 1e-3f);
  frames(10, 0.5f);
  EXPECT_NEAR(x(), 7, 1e-3f);
}

TEST_F(WalkerTest, EnStartingAt101MovesOneSecond) {
  walker.add<Body2D>();
  en& e = walker.add<en>();
  e.direction = {2, 0};
  e.t = 101;
  frames(8, 0.25f);
  EXPECT_NEAR(x(), 1.5f, 1e-3f);  // 101.25 .. 101.75 move; 102 stops
}

TEST_F(WalkerTest, MoveRisesAndSinksAlongItsOwnAxes) {
  SceneObject& o = make("Lift");
  o.add<move>().direction = {0, 2};
  frames(79, 0.125f);  // 9.875 s
  EXPECT_NEAR(o.transform.position().y, 19.75f, 1e-4f);
  frames(80, 0.125f);
  EXPECT_NEAR(o.transform.position().y, 0, 0.3f);

  SceneObject& turned = make("Turned");
  turned.transform.localRotation = 90;
  turned.add<move>().direction = {1, 0};
  frames(10, 0.1f);
  EXPECT_NEAR(turned.transform.position().y, 1, 1e-4f);
}

}  // namespace
}  // namespace game::testing

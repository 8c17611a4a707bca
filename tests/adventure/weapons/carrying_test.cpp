/*
 * Exercises picking up, carrying and throwing a weapon found by a ray ahead of the hero, and a
 * chest that toggles two inventory panels. The fixture builds the hero with its hold point, and
 * the tests lay boxes along the ray, press F or call Holding directly, and run frames so the
 * outcome can be read from positions and flags. The tests that need a ray hit run one frame first,
 * then skip if a probe ray finds nothing.
 */
#include "adventure/weapons/WeaponHold.h"

#include "adventure/adventure_fixture.h"
#include "adventure/weapons/Inventory.h"

namespace game::testing {
namespace {

// A hero at the origin with its own solid area, a hold point above it, and objects laid
// out along the pickup ray.
class CarryTest : public AdventureTest {
 protected:
  SceneObject& hero = make("Hero", "Player");
  SceneObject& holdPoint = make("HoldPoint", "Untagged", {0.3f, 0.8f, 0}, &hero);
  WeaponHold* holder = nullptr;

  void SetUp() override {
    // With gravity off, a laid object moves only when it is carried or thrown, so positions and
    // the throw velocity can be compared exactly.
    world.facility<Physics2D>().gravity = {0, 0};
    hero.add<BoxCollider2D>().size = {0.5f, 1};
    holder = &hero.add<WeaponHold>();
    holder->holdPoint = holdPoint;
    holder->distance = 2;
  }
  SceneObject& lay(const char* name, const char* tag, float x, bool withBody) {
    SceneObject& o = make(name, tag, {x, 0, 0});
    if (withBody) o.add<Body2D>().gravityScale = 0;
    o.add<BoxCollider2D>().size = {0.3f, 0.3f};
    return o;
  }
  void pressF() { input(world).keyPress(Key::F); }
  // The probe runs from x = -5 to 5 and crosses the hero's own box, whose left edge is at -0.25,
  // so it needs no laid object to succeed.
  bool physicsRuns() { return world.facility<Physics2D>().raycast({-5, 0}, {1, 0}, 10).collider != nullptr; }
};

TEST_F(CarryTest, PicksUpTheWeaponAheadAndHoldsItAtTheHoldPoint) {
  SceneObject& sword = lay("Sword", "Weapon", 1.2f, true);
  world.runFrame(0.02f);
  if (!physicsRuns()) GTEST_SKIP() << "rays meet nothing yet";
  pressF();
  world.runFrame(0.02f);
  EXPECT_TRUE(holder->hold);
  EXPECT_EQ(sword.transform.position(), holdPoint.transform.position());
  // Moving the hero takes its child hold point from x = 0.3 to 3.3, and the sword has to follow in
  // the next frame.
  hero.transform.localPosition = {3, 0, 0};
  world.runFrame(0.02f);
  EXPECT_EQ(sword.transform.position(), holdPoint.transform.position());
  EXPECT_FALSE(world.facility<Physics2D>().queriesStartInColliders);
}

TEST_F(CarryTest, TheRayReportsTheFirstAreaItMeets) {
  // The crate spans x = 0.45 to 0.75 and hides the sword behind it, although both lie within the
  // distance of 2.
  lay("Crate", "box", 0.6f, false);
  SceneObject& sword = lay("Sword", "Weapon", 1.4f, true);
  world.runFrame(0.02f);
  if (!physicsRuns()) GTEST_SKIP() << "rays meet nothing yet";
  pressF();
  world.runFrame(0.02f);
  EXPECT_FALSE(holder->hold);
  EXPECT_EQ(sword.transform.position(), Vec3(1.4f, 0, 0));
}

// A hero facing left throws to the left and up; an object without a body is only let go.
TEST_F(CarryTest, ThrowsWithTheFacing) {
  // The negative scale turns the ray to the left and mirrors the hold point to x = -0.3.
  hero.transform.localScale = {-1, 1, 1};
  SceneObject& sword = lay("Sword", "Weapon", -1.2f, true);
  world.runFrame(0.02f);
  if (!physicsRuns()) GTEST_SKIP() << "rays meet nothing yet";
  pressF();
  world.runFrame(0.02f);
  ASSERT_TRUE(holder->hold);
  pressF();
  world.runFrame(0.02f);
  EXPECT_FALSE(holder->hold);
  EXPECT_EQ(sword.get<Body2D>()->velocity(), Vec2(-5, 5));

  hero.transform.localScale = {1, 1, 1};
  SceneObject& club = lay("Club", "Weapon", 1.2f, false);
  holder->Holding();
  EXPECT_TRUE(holder->hold);
  world.runFrame(0.02f);
  // Kept as a copy, since the club's own position is read again after the release.
  const Vec3 held = club.transform.position();
  EXPECT_EQ(held, holdPoint.transform.position());
  pressF();
  world.runFrame(0.02f);
  world.runFrame(0.02f);
  EXPECT_EQ(club.transform.position(), held);
}

TEST_F(CarryTest, HoldingWhileCarryingChangesNothing) {
  SceneObject& sword = lay("Sword", "Weapon", 1.2f, true);
  world.runFrame(0.02f);
  if (!physicsRuns()) GTEST_SKIP() << "rays meet nothing yet";
  holder->Holding();
  world.runFrame(0.02f);
  // The newcomer lies where the sword was, so a second pickup would have a target if carrying did
  // not block it.
  lay("Other", "Weapon", 1.2f, true);
  holder->Holding();
  world.runFrame(0.02f);
  EXPECT_EQ(sword.transform.position(), holdPoint.transform.position());
}

TEST_F(CarryTest, NothingAheadLeavesTheHeroFree) {
  pressF();
  world.runFrame(0.02f);
  EXPECT_FALSE(holder->hold);
  // The lower-case tag differs from "Weapon", so this object is not picked up even though it lies
  // within reach.
  lay("Crate", "weapon", 1, false);
  pressF();
  world.runFrame(0.02f);
  EXPECT_FALSE(holder->hold);
}

TEST_F(CarryTest, InventoryStartsOpenAndToggles) {
  SceneObject& panel = make("Panel");
  SceneObject& panel2 = make("Panel2");
  // The panels start in opposite states, yet both are off after the first call and on after the
  // second: Chest gives them one common state instead of flipping each.
  panel2.setActive(false);
  SceneObject& chest = make("Chest");
  chest.add<AnimationController>();
  Inventory& inv = chest.add<Inventory>();
  inv.inventory = panel;
  inv.inventory2 = panel2;
  world.runFrame(0.1f);
  EXPECT_EQ(anim(chest), 0);
  inv.Chest();
  world.runFrame(0.1f);
  EXPECT_EQ(anim(chest), 1);
  EXPECT_FALSE(panel.activeSelf());
  EXPECT_FALSE(panel2.activeSelf());
  inv.Chest();
  world.runFrame(0.1f);
  EXPECT_EQ(anim(chest), 0);
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_TRUE(panel2.activeSelf());
}

}  // namespace
}  // namespace game::testing

/*
 * Runs the engine's 2D physics through whole world frames and compares what behaviours hear, where
 * objects end up and what queries find. A test places objects, runs frames, changes a transform,
 * body or collider between them, and reads the result back. Contacts are written by a logging
 * behaviour into one shared list, and most checks compare that list exactly, so the order of
 * delivery and the absence of repeats are tested along with the contacts. Table-driven tests build
 * a new world for each row, so no contact, sleeping body or logged error carries over to the next.
 */
#include "physics/physics.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine.h"

using namespace engine;

namespace {

// Writes every contact it hears into a shared list, as "receiver hook other".
struct ContactLog : Behaviour {
  // Not owned, and note() dereferences it without a check, so it has to be set before the first
  // contact can be delivered.
  std::vector<std::string>* lines = nullptr;
  // Both flags act from the begin hooks alone. The object asked to go stays until the end of the
  // frame, so further steps of that frame may still run with it present.
  bool destroySelfOnContact = false;
  bool destroyOtherOnContact = false;
  // Builds one line from the receiver's name, the hook and the other's name, such as "zone
  // triggerBegin hero". The object names in a test must differ for the lines to tell the two sides
  // apart.
  void note(const char* hook, SceneObject& other) {
    lines->push_back(object().name + " " + hook + " " + other.name);
  }
  void react(SceneObject& other) {
    if (destroySelfOnContact) world().destroy(object());
    if (destroyOtherOnContact) world().destroy(other);
  }
  // The line is written before react() may destroy either object, so a contact that ends in a
  // destruction is still on record.
  void triggerBegin(Collider2D& o) override {
    note("triggerBegin", o.object());
    react(o.object());
  }
  void triggerEnd(Collider2D& o) override { note("triggerEnd", o.object()); }
  // Keeps a copy of the collision, so a test can look at its contacts after the step is over. No
  // hook for the end of a solid contact is logged here, so a parting solid pair leaves no line.
  void collisionBegin(Collision2D& c) override {
    note("collisionBegin", c.object());
    lastCollision = c;
    react(c.object());
  }
  Collision2D lastCollision;
};

// Fixed means a collider with no Body2D at all; the other two kinds add a body of that type.
enum class Kind { Fixed, Dynamic, Kinematic };

// Each test gets a world of its own with gravity off, so nothing moves unless the test moves it,
// gives it a velocity or lets the solver push it. Tests about falling set gravity themselves.
class PhysicsTest : public ::testing::Test {
 protected:
  World world;
  std::vector<std::string> lines;
  // Bound to the facility inside world, so world has to stay declared above it: members are
  // initialised in order of declaration.
  Physics2D& physics = world.facility<Physics2D>();

  void SetUp() override { physics.gravity = {0, 0}; }

  // Makes a named object with a box collider and a ContactLog writing to the shared list. Order of
  // calls matters to the tests: of a touching pair, the object made first is expected to hear
  // first, so "zone" made before "hero" puts the zone's line ahead.
  SceneObject& box(const std::string& name, Vec2 at, Kind kind, bool trigger, Vec2 size = {1, 1}) {
    SceneObject& o = world.createObject(name);
    o.transform.localPosition = at;
    if (kind != Kind::Fixed) {
      auto& b = o.add<Body2D>();
      b.bodyType = kind == Kind::Dynamic ? BodyType2D::Dynamic : BodyType2D::Kinematic;
    }
    auto& c = o.add<BoxCollider2D>();
    c.isTrigger = trigger;
    c.size = size;
    o.add<ContactLog>().lines = &lines;
    return o;
  }
  // Runs frames of exactly one fixed step each, so n counts physics steps. Tests that need several
  // steps within one frame, or a frame without a step, call runFrame themselves.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) world.runFrame(world.time().fixedStep);
  }
};

// Names A's and B's kinds and whether each is a trigger, then which of the two reports is
// expected. With both expectations false, the pair overlaps in silence.
struct PairCase {
  const char* name;
  Kind a;
  bool aTrigger;
  Kind b;
  bool bTrigger;
  bool trigger, collision;
};

// Which overlapping pairs report what: triggers need one side that can move, solid
// collisions a dynamic one, and a trigger pair is never also a collision.
TEST_F(PhysicsTest, OverlappingPairsReportByBodyKind) {
  const PairCase cases[] = {
      {"dynamic solid on fixed solid", Kind::Dynamic, false, Kind::Fixed, false, false, true},
      {"dynamic solid in fixed trigger", Kind::Dynamic, false, Kind::Fixed, true, true, false},
      {"dynamic trigger on dynamic solid", Kind::Dynamic, true, Kind::Dynamic, false, true, false},
      {"kinematic trigger on fixed solid", Kind::Kinematic, true, Kind::Fixed, false, true, false},
      {"kinematic solid in kinematic trigger", Kind::Kinematic, false, Kind::Kinematic, true, true, false},
      {"kinematic solid on kinematic solid", Kind::Kinematic, false, Kind::Kinematic, false, false, false},
      {"kinematic solid on fixed solid", Kind::Kinematic, false, Kind::Fixed, false, false, false},
      {"fixed trigger on fixed solid", Kind::Fixed, true, Kind::Fixed, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    std::vector<std::string> got;
    w.facility<Physics2D>().gravity = {0, 0};
    // A sits at 0 and B at 0.5, so they overlap from the first step. A is made first, which is why
    // its line leads in the wanted list.
    auto make = [&](const char* name, Kind k, bool trig, float x) {
      SceneObject& o = w.createObject(name);
      o.transform.localPosition = {x, 0, 0};
      if (k != Kind::Fixed) o.add<Body2D>().bodyType = k == Kind::Dynamic ? BodyType2D::Dynamic : BodyType2D::Kinematic;
      o.add<BoxCollider2D>().isTrigger = trig;
      o.add<ContactLog>().lines = &got;
    };
    make("A", c.a, c.aTrigger, 0);
    make("B", c.b, c.bTrigger, 0.5f);
    w.runFrame(0.02f);
    std::vector<std::string> want;
    // No row expects both reports, so the second assignment never replaces the first; a row that
    // expects neither keeps the list empty.
    if (c.trigger) want = {"A triggerBegin B", "B triggerBegin A"};
    if (c.collision) want = {"A collisionBegin B", "B collisionBegin A"};
    EXPECT_EQ(got, want);
  }
}

// The zone spans x from -1 to 1. The hero, one unit wide, is clear of it at x = 5 (4.5 to 5.5) and
// inside it at x = 0.5 (0 to 1). Its transform is written directly, without a velocity, and the
// next step has to notice both the arrival and the departure.
TEST_F(PhysicsTest, TriggerBeginsWhenMovedInAndEndsWhenMovedOut) {
  box("zone", {0, 0}, Kind::Fixed, true, {2, 2});
  SceneObject& hero = box("hero", {5, 0}, Kind::Kinematic, false);
  step();
  EXPECT_TRUE(lines.empty());

  hero.transform.localPosition = {0.5f, 0, 0};
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"zone triggerBegin hero", "hero triggerBegin zone"}));
  lines.clear();
  step(3);  // staying inside begins nothing new
  EXPECT_TRUE(lines.empty());

  hero.transform.localPosition = {5, 0, 0};
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"zone triggerEnd hero", "hero triggerEnd zone"}));
}

// The ground's top is at -1 + 0.5 = -0.5, so a ball of radius 0.5 comes to rest with its centre at
// y = 0. The 100 steps go on well after the landing, so a single pair of lines also shows that a
// resting contact is not reported again.
TEST_F(PhysicsTest, FallingBodyCollidesWithGroundOnceAndBothSidesHear) {
  physics.gravity = {0, -9.81f};
  SceneObject& ground = box("ground", {0, -1}, Kind::Fixed, false, {10, 1});
  SceneObject& ball = world.createObject("ball");
  ball.transform.localPosition = {0, 1, 0};
  ball.add<Body2D>();
  ball.add<CircleCollider2D>().radius = 0.5f;
  auto& log = ball.add<ContactLog>();
  log.lines = &lines;
  step(100);
  EXPECT_EQ(lines, (std::vector<std::string>{"ground collisionBegin ball", "ball collisionBegin ground"}));
  // The ball rests on the ground's top (y = -0.5) and its transform follows the body.
  EXPECT_NEAR(ball.transform.position().y, 0.0f, 0.05f);
  // Asserted before contacts[0] is read, so a collision without contact points ends the test here.
  ASSERT_GE(log.lastCollision.contactCount, 1);
  EXPECT_EQ(&log.lastCollision.object(), &ground);
  EXPECT_NEAR(log.lastCollision.contacts[0].normal.y, -1.0f, 1e-3);  // from the ball towards the ground
  EXPECT_GT(log.lastCollision.relativeVelocity.y, 0.0f);  // the ground rises towards the falling ball
}

// Two boxes one unit wide touch when their centres are 1 apart; at 0.8 they overlap by 0.2. The
// mover is asleep by then, so setting its transform has to wake it as well as move it, or the
// contact and the push would not come.
TEST_F(PhysicsTest, TeleportedBodyMeetsWhatIsThereInTheNextStep) {
  box("wall", {0, 0}, Kind::Fixed, false);
  SceneObject& mover = box("mover", {10, 0}, Kind::Dynamic, false);
  step(60);  // long enough for the resting body to fall asleep
  ASSERT_TRUE(lines.empty());
  mover.transform.setPosition({0.8f, 0, 0});
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"wall collisionBegin mover", "mover collisionBegin wall"}));
  // The solver pushed it out, and the push reached the transform.
  EXPECT_GT(mover.transform.position().x, 0.8f);
}

// The reverse of the teleport: the side that code moves has no body, and the other sleeps. Box2D
// skips a contact unless one of its bodies is awake and not static, so the mover must be woken for
// the 0.2 overlap to be reported.
TEST_F(PhysicsTest, FixedColliderMovedOntoSleepingBodyWakesIt) {
  SceneObject& wall = box("wall", {10, 0}, Kind::Fixed, false);
  box("mover", {0, 0}, Kind::Dynamic, false);
  step(60);
  wall.transform.localPosition = {0.8f, 0, 0};
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"wall collisionBegin mover", "mover collisionBegin wall"}));
}

// The coin goes inside the hero's reach: the hero sees it leave, once, and the coin,
// being destroyed, hears nothing more.
TEST_F(PhysicsTest, DestroyedInItsOwnContactIsDeliveredOnceAndEndedForTheOtherSide) {
  // The coin asks for its own destruction in its first hook, yet both sides still get their begin,
  // as it is in the world until the frame ends. The four steps left in that frame must not begin
  // the contact again. The hero's end follows the removal, and three more steps add nothing.
  SceneObject& coin = box("coin", {0, 0}, Kind::Fixed, true);
  coin.get<ContactLog>()->destroySelfOnContact = true;
  box("hero", {0.2f, 0}, Kind::Kinematic, false);
  world.runFrame(0.1f);  // five steps in one frame; the coin is removed at its end
  EXPECT_EQ(lines, (std::vector<std::string>{"coin triggerBegin hero", "hero triggerBegin coin", "hero triggerEnd coin"}));
  step(3);
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(world.find("coin"), nullptr);
}

// The hero was made first, so in each pair its hook runs before the coin's and destroys the coin.
// The coin's own begin is then dropped, which leaves one line for each coin where an ordinary
// contact gives two. The frame of 0.06 s holds three steps, and none of them may report the doomed
// coins again.
TEST_F(PhysicsTest, ObjectDestroyedByTheOtherSideIsNotToldAfterwards) {
  SceneObject& hero = box("hero", {0, 0}, Kind::Dynamic, false);
  hero.get<ContactLog>()->destroyOtherOnContact = true;
  box("coinA", {0.3f, 0}, Kind::Fixed, false);
  box("coinB", {-0.3f, 0}, Kind::Fixed, false);
  world.runFrame(0.06f);
  EXPECT_EQ(lines, (std::vector<std::string>{"hero collisionBegin coinA", "hero collisionBegin coinB"}));
  step();
  EXPECT_EQ(world.find("coinA"), nullptr);
  EXPECT_EQ(world.find("coinB"), nullptr);
  EXPECT_EQ(lines.size(), 2u);
}

// Switching off the collider leaves both objects and their behaviours alive, so both sides hear
// the end, unlike when an object is deactivated or destroyed. Switching it on again counts as a
// new contact although nothing has moved.
TEST_F(PhysicsTest, ColliderSwitchedOffEndsContactAndOnBeginsAgain) {
  SceneObject& sword = box("sword", {0, 0}, Kind::Kinematic, true);
  box("enemy", {0.5f, 0}, Kind::Fixed, false);
  auto* area = sword.get<BoxCollider2D>();
  step();
  ASSERT_EQ(lines.size(), 2u);
  lines.clear();

  area->enabled = false;
  step();
  EXPECT_FALSE(area->simulated());
  EXPECT_EQ(lines, (std::vector<std::string>{"sword triggerEnd enemy", "enemy triggerEnd sword"}));
  lines.clear();
  step(2);
  EXPECT_TRUE(lines.empty());

  area->enabled = true;
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"sword triggerBegin enemy", "enemy triggerBegin sword"}));
}

// The zone covers x from -0.5 to 0.5 and the hero 0 to 1. The point at 0.2 lies in both and the
// one at 0.8 in the hero alone, so the counts 1 and 0 show which of them is still simulated.
TEST_F(PhysicsTest, InactiveObjectLeavesTheSimulation) {
  SceneObject& zone = box("zone", {0, 0}, Kind::Fixed, true);
  SceneObject& hero = box("hero", {0.5f, 0}, Kind::Dynamic, false);
  step();
  lines.clear();
  hero.setActive(false);
  step();
  EXPECT_FALSE(hero.get<Body2D>()->simulated());
  EXPECT_FALSE(hero.get<BoxCollider2D>()->simulated());
  // Only the side that is still active hears the end.
  EXPECT_EQ(lines, (std::vector<std::string>{"zone triggerEnd hero"}));
  EXPECT_EQ(physics.overlapPoint({0.2f, 0}).size(), 1u);  // the zone is still there
  EXPECT_EQ(physics.overlapPoint({0.8f, 0}).size(), 0u);  // the hero is not
  lines.clear();
  hero.setActive(true);
  step();
  EXPECT_EQ(lines, (std::vector<std::string>{"zone triggerBegin hero", "hero triggerBegin zone"}));
  (void)zone;
}

// The weapon has a collider but no body, so it attaches to the body of its parent. After two steps
// of 1 unit the fighter is at 2 and the weapon at 3, next to the target, whose left edge is at
// 3.5. The lines name the weapon, the object that holds the collider, and not the fighter that
// holds the body.
TEST_F(PhysicsTest, ChildColliderMovesWithItsParentsBody) {
  SceneObject& fighter = world.createObject("fighter");
  auto& body = fighter.add<Body2D>();
  body.bodyType = BodyType2D::Kinematic;
  SceneObject& weapon = world.createObject("weapon", &fighter);
  weapon.transform.localPosition = {1, 0, 0};
  auto& area = weapon.add<BoxCollider2D>();
  area.isTrigger = true;
  weapon.add<ContactLog>().lines = &lines;
  box("target", {4, 0}, Kind::Fixed, false);
  step();
  EXPECT_EQ(area.attachedBody(), &body);
  EXPECT_TRUE(lines.empty());

  body.setVelocity({50, 0});  // 1 unit per step
  step(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "weapon triggerBegin target");
  EXPECT_EQ(lines[1], "target triggerBegin weapon");
  EXPECT_NEAR(fighter.transform.position().x, 2.0f, 1e-4);
}

// Ten steps at gravity -10 give a speed of about -2. Turning kinematic must drop that speed at
// once, not just stop gravity: y is compared for exact equality after ten more steps. Turned back,
// the crate falls again from rest.
TEST_F(PhysicsTest, BodyMadeKinematicStopsFalling) {
  physics.gravity = {0, -10};
  SceneObject& crate = box("crate", {0, 0}, Kind::Dynamic, false);
  auto* body = crate.get<Body2D>();
  step(10);
  EXPECT_LT(body->velocity().y, -1.0f);
  body->setKinematic(true);
  EXPECT_TRUE(body->isKinematic());
  float y = crate.transform.position().y;
  step(10);
  EXPECT_EQ(crate.transform.position().y, y);
  EXPECT_EQ(body->velocity(), Vec2(0, 0));
  body->setKinematic(false);
  step(10);
  EXPECT_LT(crate.transform.position().y, y);
}

// With no gravity and nothing in the way, 5 units per second for 0.2 s is 1 unit along each axis.
// The velocity is compared exactly, so a loss to damping would fail the test too.
TEST_F(PhysicsTest, VelocitySetByCodeMovesTheBody) {
  SceneObject& thrown = box("thrown", {0, 0}, Kind::Dynamic, false);
  thrown.get<Body2D>()->setVelocity({-5, 5});
  step(10);  // 0.2 s
  EXPECT_NEAR(thrown.transform.position().x, -1.0f, 1e-3);
  EXPECT_NEAR(thrown.transform.position().y, 1.0f, 1e-3);
  EXPECT_EQ(thrown.get<Body2D>()->velocity(), Vec2(-5, 5));
}

// No frame is run in this test, so the queries themselves have to bring new objects and changed
// colliders into the simulation before they look.
TEST_F(PhysicsTest, RaycastReportsTheFirstColliderAndTheStartInsideOption) {
  box("carrier", {0, 0}, Kind::Dynamic, false);
  box("far", {5, 0}, Kind::Fixed, false);
  box("near", {2, 0}, Kind::Fixed, true);  // triggers are hit too
  box("behind", {-3, 0}, Kind::Fixed, false);

  // The ray starts inside the carrier, which by default counts as a hit at distance 0, at the
  // starting point itself.
  RaycastHit2D hit = physics.raycast({0, 0}, {1, 0}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.object->name, "carrier");
  EXPECT_EQ(hit.distance, 0.0f);
  EXPECT_EQ(hit.point, Vec2(0, 0));

  // With the option off, the collider around the start is passed over. The next one on the ray is
  // "near", whose left face is at 2 - 0.5 = 1.5. The direction (2, 0) is normalised; otherwise the
  // distance would come out as 0.75.
  physics.queriesStartInColliders = false;
  hit = physics.raycast({0, 0}, {2, 0}, 10);  // the direction's length does not matter
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.object->name, "near");
  EXPECT_NEAR(hit.distance, 1.5f, 1e-4);
  EXPECT_NEAR(hit.point.x, 1.5f, 1e-4);
  EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4);
  EXPECT_EQ(hit.collider.get(), world.find("near")->get<Collider2D>());

  EXPECT_FALSE(physics.raycast({0, 0}, {1, 0}, 1.0f));  // too short to reach
  hit = physics.raycast({0, 0}, {-1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.object->name, "behind");

  world.find("near")->get<Collider2D>()->enabled = false;  // switched off: not hit
  hit = physics.raycast({0, 0}, {1, 0}, 10);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.object->name, "far");
}

TEST_F(PhysicsTest, RaySeesObjectsMovedThisFrame) {
  SceneObject& target = box("target", {50, 0}, Kind::Fixed, false);
  step();
  target.transform.localPosition = {3, 0, 0};
  RaycastHit2D hit = physics.raycast({0, 0}, {1, 0}, 5);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit.distance, 2.5f, 1e-4);
}

// The point lies in "a" (x from -1 to 1) and in "b" (-0.5 to 1.5), while "c" is far off. With
// triggers left out of queries, "b" drops from the result and "a" remains.
TEST_F(PhysicsTest, OverlapPointListsCollidersInCreationOrder) {
  box("a", {0, 0}, Kind::Fixed, false, {2, 2});
  box("b", {0.5f, 0}, Kind::Fixed, true, {2, 2});
  box("c", {5, 0}, Kind::Fixed, false);
  auto under = physics.overlapPoint({0.2f, 0.2f});
  ASSERT_EQ(under.size(), 2u);
  EXPECT_EQ(under[0]->object().name, "a");
  EXPECT_EQ(under[1]->object().name, "b");
  physics.queriesHitTriggers = false;
  EXPECT_EQ(physics.overlapPoint({0.2f, 0.2f}).size(), 1u);
}

// Scale applies to the offset with its sign and to the size without it. In x the centre is 10 +
// 0.5 * -2 = 9 and the width 1 * 2, giving 8 to 10; in y the centre is 5 + 1 * 3 = 8 and the
// height 2 * 3, giving 5 to 11. The bounds are asked for before a step has run.
TEST_F(PhysicsTest, BoundsFollowPlacementScaleAndOffset) {
  SceneObject& tree = world.createObject("tree");
  tree.transform.localPosition = {10, 5, 0};
  tree.transform.localScale = {-2, 3, 1};
  auto& c = tree.add<BoxCollider2D>();
  c.size = {1, 2};
  c.offset = {0.5f, 1};
  Bounds2D b = c.bounds();
  EXPECT_NEAR(b.min.x, 8.0f, 1e-5);  // mirrored: the offset goes left
  EXPECT_NEAR(b.max.x, 10.0f, 1e-5);
  EXPECT_NEAR(b.min.y, 5.0f, 1e-5);
  EXPECT_NEAR(b.max.y, 11.0f, 1e-5);
  EXPECT_TRUE(c.overlapPoint({9, 6}));
  // This point would be inside if the offset ignored the mirroring, as the box would then cover x
  // from 10 to 12.
  EXPECT_FALSE(c.overlapPoint({11, 6}));

  auto& circle = world.createObject("ball").add<CircleCollider2D>();
  circle.transform().localScale = {1, 2, 1};
  circle.radius = 0.5f;
  // The y scale of 2 takes the radius of 0.5 to 1.0, so the query at y = 0.9 below hits, where an
  // unscaled circle would be missed.
  EXPECT_NEAR(circle.bounds().max.y, 1.0f, 1e-5);
  // A scaled shape collides at its scaled size too.
  step();
  EXPECT_EQ(physics.overlapPoint({0, 0.9f}).size(), 1u);
}

// The fields are read back before a step has run, so they come from the scene and not from the
// simulation. The ball's "enabled": false must survive the loading and keep its collider out once
// a step has run.
TEST_F(PhysicsTest, SceneFilesSetBodiesAndColliders) {
  auto scene = parseScene(nlohmann::json::parse(R"({"objects": [
      {"id": "crate", "name": "crate", "position": [1, 2, 0], "components": [
        {"type": "Body2D", "bodyType": "Kinematic", "gravityScale": 0.5, "fixedRotation": true, "velocity": [3, 0]},
        {"type": "BoxCollider2D", "size": [2, 1], "isTrigger": true, "offset": [0, 0.5]}]},
      {"id": "ball", "name": "ball", "components": [{"type": "CircleCollider2D", "radius": 2, "enabled": false}]}
  ]})"),
                          "test.json", "test");
  world.replaceScene(scene);
  auto* body = world.find("crate")->get<Body2D>();
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->isKinematic());
  EXPECT_EQ(body->gravityScale, 0.5f);
  EXPECT_TRUE(body->fixedRotation);
  EXPECT_EQ(body->velocity(), Vec2(3, 0));
  auto* box = world.find("crate")->get<BoxCollider2D>();
  EXPECT_EQ(box->size, Vec2(2, 1));
  EXPECT_TRUE(box->isTrigger);
  EXPECT_FALSE(world.find("ball")->get<CircleCollider2D>()->enabled);

  // A copy carries the same settings and gets its own body.
  auto copy = world.copy(*world.find("crate"), Vec3{20, 0, 0});
  step();
  EXPECT_TRUE(copy->get<Body2D>()->simulated());
  EXPECT_EQ(copy->get<BoxCollider2D>()->size, Vec2(2, 1));
  EXPECT_NEAR(copy->transform.position().x, 20.06f, 1e-4);
  EXPECT_FALSE(world.find("ball")->get<CircleCollider2D>()->simulated());
}

}  // namespace

namespace {

// The ground's top is at -0.5, so the unit box rests with its centre at 0. Mirroring it leaves the
// same shape, and the line count must stay at 2: a rebuilt shape would begin its contact anew. At
// a height of 3 the centre has to rise to -0.5 + 1.5 = 1, so here the old shape may not be kept.
TEST_F(PhysicsTest, TurningAroundKeepsContactsButResizingRebuildsTheShape) {
  physics.gravity = {0, -9.81f};
  box("ground", {0, -1}, Kind::Fixed, false, {10, 1});
  SceneObject& hero = box("hero", {0, 0.2f}, Kind::Dynamic, false);
  step(50);
  ASSERT_EQ(lines.size(), 2u);
  hero.transform.localScale.x = -1;  // facing left: the same box
  step(5);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_NEAR(hero.get<BoxCollider2D>()->bounds().min.y, -0.5f, 0.02f);
  hero.get<BoxCollider2D>()->size = {1, 3};  // taller: the new shape stands on the ground
  step(50);
  EXPECT_NEAR(hero.transform.position().y, 1.0f, 0.05f);
}

}  // namespace

// A number Box2D cannot take, set by code, never reaches it: the value is not applied,
// the body or collider keeps what it had, and one engine error names object, component
// and field however many steps the value stays.
TEST_F(PhysicsTest, UnusableNumbersSetByCodeAreRefusedAndLoggedOnce) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Spoil {
    const char* what;
    const char* names;  // component and field in the log line
    Kind kind;
    // Held as std::function because the lambdas capture inf and nan, which a plain function
    // pointer cannot do.
    std::function<void(SceneObject&)> spoil;
  };
  // The names column follows the field that the log line blames, which is not always the member
  // that was changed: a bad rotation is reported as 'position', and an excessive object scale as
  // the collider's 'size'.
  const Spoil cases[] = {
      {"dynamic body placed at infinity", "component 'Body2D', field 'position'", Kind::Dynamic,
       [&](SceneObject& o) { o.transform.localPosition = {inf, 0, 0}; }},
      {"kinematic body placed beyond the limit", "component 'Body2D', field 'position'", Kind::Kinematic,
       [&](SceneObject& o) { o.transform.localPosition = {0, 1e30f, 0}; }},
      {"rotation not a number", "component 'Body2D', field 'position'", Kind::Dynamic,
       [&](SceneObject& o) { o.transform.localRotation = nan; }},
      {"velocity not a number", "component 'Body2D', field 'velocity'", Kind::Dynamic,
       [&](SceneObject& o) { o.get<Body2D>()->setVelocity({nan, 0}); }},
      {"negative drag", "component 'Body2D', field 'linearDrag'", Kind::Dynamic,
       [&](SceneObject& o) { o.get<Body2D>()->linearDrag = -1; }},
      {"infinite gravity scale", "component 'Body2D', field 'gravityScale'", Kind::Dynamic,
       [&](SceneObject& o) { o.get<Body2D>()->gravityScale = inf; }},
      {"collider size infinite", "component 'BoxCollider2D', field 'size'", Kind::Dynamic,
       [&](SceneObject& o) { o.get<BoxCollider2D>()->size = {inf, 1}; }},
      {"object scaled beyond the limit", "component 'BoxCollider2D', field 'size'", Kind::Kinematic,
       [&](SceneObject& o) { o.transform.localScale = {1e7f, 1, 1}; }},
      {"fixed collider placed at NaN", "component 'BoxCollider2D', field 'position'", Kind::Fixed,
       [&](SceneObject& o) { o.transform.localPosition = {nan, nan, 0}; }},
      {"negative friction", "component 'BoxCollider2D', field 'friction'", Kind::Dynamic,
       [&](SceneObject& o) { o.get<BoxCollider2D>()->friction = -2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    w.facility<Physics2D>().gravity = {0, -1};
    std::vector<std::string> got;
    SceneObject& o = w.createObject("Thing");
    o.transform.localPosition = {1, 2, 0};
    if (c.kind != Kind::Fixed) o.add<Body2D>().bodyType = c.kind == Kind::Dynamic ? BodyType2D::Dynamic : BodyType2D::Kinematic;
    o.add<BoxCollider2D>();
    SceneObject& ground = w.createObject("Ground");
    ground.transform.localPosition = {1, -3, 0};
    ground.add<BoxCollider2D>().size = {10, 1};
    // The first three frames give the body and collider a good state to fall back on. The ten
    // after the change meet the refused value repeatedly, so an error logged per step would push
    // the count past 1.
    for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
    c.spoil(o);
    for (int i = 0; i < 10; ++i) w.runFrame(0.02f);
    ASSERT_EQ(w.log().errorCount(), 1u) << (w.log().lines().empty() ? "" : w.log().lines().back());
    EXPECT_NE(w.log().lines().back().find("object 'Thing', " + std::string(c.names)), std::string::npos)
        << w.log().lines().back();
    auto& box2d = w.facility<Physics2D>().box2d();
    // Looks past the engine at Box2D's own bodies, the ground's included, to show that the refused
    // number did not get through by another path.
    for (b2Body* b = box2d.GetBodyList(); b; b = b->GetNext()) {
      EXPECT_TRUE(b->GetPosition().IsValid() && std::isfinite(b->GetAngle()));
      EXPECT_TRUE(b->GetLinearVelocity().IsValid());
    }
    // Comparing with 10 is false for a y that is NaN and for an infinite one, so the second half
    // checks y for being finite too. Kinematic and fixed rows are left out, as their transforms
    // are not expected to be written back.
    if (c.kind == Kind::Dynamic) {
      // A moving body writes its own, usable place back over the refused one.
      EXPECT_TRUE(std::isfinite(o.transform.position().x) && std::abs(o.transform.position().y) < 10);
    }
  }
}

// Unlike the cases above, there is no earlier good state to keep, so body and collider both stay
// out of the simulation. The pair logs one error between them, not one each, and not one per step.
TEST_F(PhysicsTest, BodyStartingAtAnUnusablePlaceJoinsOnceMovedToAUsableOne) {
  SceneObject& o = box("hero", {std::numeric_limits<float>::infinity(), 0}, Kind::Dynamic, false);
  step(3);
  EXPECT_FALSE(o.get<Body2D>()->simulated());
  EXPECT_FALSE(o.get<BoxCollider2D>()->simulated());
  EXPECT_EQ(world.log().errorCount(), 1u);
  // Queries given NaN or infinity find nothing and log nothing: the count is still 1 at the end of
  // the test.
  EXPECT_TRUE(physics.overlapPoint({std::numeric_limits<float>::quiet_NaN(), 0}).empty());
  EXPECT_FALSE(physics.raycast({0, 0}, {std::numeric_limits<float>::infinity(), 0}));

  o.transform.localPosition = {0, 0, 0};
  step();
  EXPECT_TRUE(o.get<Body2D>()->simulated());
  EXPECT_TRUE(o.get<BoxCollider2D>()->simulated());
  EXPECT_EQ(physics.overlapPoint({0, 0}).size(), 1u);
  EXPECT_EQ(world.log().errorCount(), 1u);
}

// Box2D weighs shapes about the body's origin in floats: a shape tiny next to its distance
// from there has no area or inertia left after rounding, and Box2D asserts. Such a shape
// still collides but adds no mass; shapes of a usual size keep theirs.
TEST_F(PhysicsTest, ShapeTinyNextToItsDistanceFromItsBodyCollidesWithoutWeight) {
  // The tip has no body, so its circle is weighed about the origin of "Far". There its squared
  // distance is 500 * 500 + 300 * 300 = 340000, where neighbouring floats are about 0.03 apart,
  // and a squared radius of 0.000001 vanishes in the sum. The body's own box, at an offset of
  // 900000, is the same case for a polygon.
  SceneObject& far = world.createObject("Far");
  far.add<Body2D>();
  SceneObject& tip = world.createObject("Tip", &far);
  tip.transform.localPosition = {500, 300, 0};
  tip.add<CircleCollider2D>().radius = 0.001f;
  far.add<BoxCollider2D>().size = {0.005f, 0.005f};
  far.get<BoxCollider2D>()->offset = {9e5f, 0};
  SceneObject& crate = box("crate", {0, 0}, Kind::Dynamic, false, {2, 2});
  step(3);
  EXPECT_TRUE(tip.get<CircleCollider2D>()->simulated());
  EXPECT_TRUE(far.get<BoxCollider2D>()->simulated());
  EXPECT_EQ(physics.overlapPoint({500, 300}).size(), 1u);
  b2Body* farBody = nullptr;
  b2Body* crateBody = nullptr;
  // Each Box2D body carries the address of its Body2D component as user data, which is how the two
  // are told apart here.
  for (b2Body* b = physics.box2d().GetBodyList(); b; b = b->GetNext()) {
    if (b->GetUserData().pointer == reinterpret_cast<std::uintptr_t>(far.get<Body2D>())) farBody = b;
    if (b->GetUserData().pointer == reinterpret_cast<std::uintptr_t>(crate.get<Body2D>())) crateBody = b;
  }
  ASSERT_TRUE(farBody && crateBody);
  EXPECT_FLOAT_EQ(farBody->GetMass(), 1.0f);  // the stand-in for a body with no weighed shape
  // The 2 by 2 crate keeps its full weight, area 4 at a density of 1, so an ordinary shape is not
  // caught by the rule for tiny ones.
  EXPECT_FLOAT_EQ(crateBody->GetMass(), 4.0f);
  EXPECT_EQ(world.log().errorCount(), 0u);
}

namespace {
struct LeaveCase {
  const char* name;
  // Makes the side leave: side is the zone or the visitor, and holder is its parent, for the rows
  // that act on the parent instead. The lambdas capture nothing, so a plain function pointer will
  // do.
  void (*act)(World& w, SceneObject& side, SceneObject& holder);
  bool sideHearsToo;  // the side switched off still has a live behaviour to tell
  float frame;        // the length of the frame after the act: shorter than a step, no step runs in it
};
}  // namespace

// Whatever is switched off or destroyed inside a trigger zone has left it: the side that
// stays hears triggerEnd once, whether the zone or the visitor went, and whether a step
// saw it go or the object was removed first.
TEST_F(PhysicsTest, SwitchedOffOrDestroyedInsideAZoneHasLeftIt) {
  const LeaveCase cases[] = {
      {"destroyed, seen by a step", [](World& w, SceneObject& s, SceneObject&) { w.destroy(s); }, false, 0.02f},
      {"destroyed, removed before a step", [](World& w, SceneObject& s, SceneObject&) { w.destroy(s); }, false, 0.001f},
      {"its parent destroyed", [](World& w, SceneObject&, SceneObject& h) { w.destroy(h); }, false, 0.001f},
      {"deactivated", [](World&, SceneObject& s, SceneObject&) { s.setActive(false); }, false, 0.02f},
      {"its parent deactivated", [](World&, SceneObject&, SceneObject& h) { h.setActive(false); }, false, 0.02f},
      {"deactivated, then destroyed before a step",
       [](World& w, SceneObject& s, SceneObject&) {
         // Two ways of leaving within one frame, and the other side must still hear a single end.
         s.setActive(false);
         w.destroy(s);
       },
       false, 0.001f},
      {"its collider disabled", [](World&, SceneObject& s, SceneObject&) { s.get<BoxCollider2D>()->enabled = false; },
       true, 0.02f},
  };
  for (const bool zoneGoes : {true, false}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(zoneGoes ? "the zone " : "the visitor ") + c.name);
      World w;
      std::vector<std::string> got;
      w.facility<Physics2D>().gravity = {0, 0};
      // Places both boxes at the origin, each under a holder of its own, so switching off one
      // holder leaves the other side untouched.
      auto make = [&](const char* name, bool trigger, Kind k) -> std::pair<SceneObject*, SceneObject*> {
        SceneObject& holder = w.createObject(std::string(name) + " holder");
        SceneObject& o = w.createObject(name, &holder);
        if (k != Kind::Fixed) o.add<Body2D>().bodyType = BodyType2D::Kinematic;
        auto& col = o.add<BoxCollider2D>();
        col.isTrigger = trigger;
        col.size = {2, 2};
        o.add<ContactLog>().lines = &got;
        return {&o, &holder};
      };
      auto zone = make("zone", true, Kind::Fixed);
      auto visitor = make("hero", false, Kind::Kinematic);
      w.runFrame(0.02f);
      ASSERT_EQ(got, (std::vector<std::string>{"zone triggerBegin hero", "hero triggerBegin zone"}));
      got.clear();

      auto [side, holder] = zoneGoes ? zone : visitor;
      const std::string gone = zoneGoes ? "zone" : "hero", stays = zoneGoes ? "hero" : "zone";
      c.act(w, *side, *holder);
      // A frame of 0.001 s is shorter than a step, so a destroyed object is removed at its end
      // before any step could see it go. The three full frames after it let the end arrive and
      // would expose a second one.
      w.runFrame(c.frame);
      for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
      std::vector<std::string> want;
      if (c.sideHearsToo) want.push_back(gone + " triggerEnd " + stays);
      want.push_back(stays + " triggerEnd " + gone);
      // For a visitor whose collider is disabled, the list so far reads "hero triggerEnd zone",
      // "zone triggerEnd hero". The swap puts the zone's line first; when the zone goes, its line
      // already leads.
      if (c.sideHearsToo && !zoneGoes) std::swap(want[0], want[1]);  // the zone was made first
      EXPECT_EQ(got, want);
    }
  }
}

// A body switched off takes its colliders out with it: the zone sees the visitor leave.
TEST_F(PhysicsTest, BodySwitchedOffInsideAZoneHasLeftIt) {
  box("zone", {0, 0}, Kind::Fixed, true, {2, 2});
  SceneObject& hero = box("hero", {0, 0}, Kind::Kinematic, false);
  step();
  ASSERT_EQ(lines.size(), 2u);
  lines.clear();
  // The object itself stays active, so its ContactLog still runs and the hero hears the end as
  // well, unlike after setActive(false).
  hero.get<Body2D>()->enabled = false;
  step(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"zone triggerEnd hero", "hero triggerEnd zone"}));
}

// Trigger contacts are looked for from what moved: a zone that stays put and a body that
// sleeps are kept as they were, and whichever of them code moves or changes is noticed.
TEST_F(PhysicsTest, ZonesMeetSleepingBodiesWhicheverSideCodeMoves) {
  struct Case {
    const char* name;
    void (*act)(SceneObject& zone, SceneObject& rock);
    bool inside;  // whether the pair overlaps afterwards
  };
  const Case cases[] = {
      {"the zone is moved onto the rock", [](SceneObject& z, SceneObject&) { z.transform.localPosition = {0, 0, 0}; },
       true},
      {"the rock is moved into the zone", [](SceneObject&, SceneObject& r) { r.transform.localPosition = {10, 0, 0}; },
       true},
      {"the zone grows over the rock", [](SceneObject& z, SceneObject&) { z.get<BoxCollider2D>()->size = {30, 2}; },
       true},
      {"the zone's parent carries it over the rock",
       [](SceneObject& z, SceneObject&) { z.parent()->transform.localPosition = {-10, 0, 0}; }, true},
      {"nothing changes", [](SceneObject&, SceneObject&) {}, false},
  };
  // The zone starts at x = 10, covering 9 to 11, and the rock sleeps at 0. Grown to a width of 30
  // the zone reaches from -5 to 25, and a parent moved to -10 brings it to 0. The last row is the
  // control: without a change, no contact may appear.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    World w;
    std::vector<std::string> got;
    w.facility<Physics2D>().gravity = {0, 0};
    SceneObject& holder = w.createObject("holder");
    SceneObject& zone = w.createObject("zone", &holder);
    zone.transform.localPosition = {10, 0, 0};
    auto& area = zone.add<BoxCollider2D>();
    area.isTrigger = true;
    area.size = {2, 2};
    zone.add<ContactLog>().lines = &got;
    SceneObject& rock = w.createObject("rock");
    rock.add<Body2D>();
    rock.add<BoxCollider2D>();
    rock.add<ContactLog>().lines = &got;
    for (int i = 0; i < 100; ++i) w.runFrame(0.02f);  // long enough for the rock to sleep
    ASSERT_TRUE(got.empty());
    c.act(zone, rock);
    // One step is enough to find the overlap; the others would show a contact that is begun twice.
    for (int i = 0; i < 3; ++i) w.runFrame(0.02f);
    std::vector<std::string> want;
    if (c.inside) want = {"zone triggerBegin rock", "rock triggerBegin zone"};
    EXPECT_EQ(got, want);
  }
}

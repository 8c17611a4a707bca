// The collectors and their followers: items arrive in any order, each is taken once,
// and the followers move only once their collection is complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adventure/items/cool.h"
#include "adventure/items/cool2.h"
#include "adventure/items/we1.h"
#include "adventure/items/we2.h"
#include "engine.h"
#include "physics/physics.h"

using namespace engine;
using namespace game;

namespace {

// Both followers end at this point. Its z of 0 differs from the 2 they start with, so a check
// against it also shows that the depth was set.
const Vec3 kFollowerPoint{-19.94f, 1.976f, 0};

class CollectorsTest : public ::testing::Test {
 protected:
  // Sets up two collectors 100 units apart, so that an item dropped into one cannot touch the
  // other, and ties one follower to each through ool. Gravity is off, which keeps dropped bodies
  // where they are put. The closing frame lets the components start before a test drops anything.
  CollectorsTest() {
    w.facility<Physics2D>().gravity = {0, 0};
    auto& a = w.createObject("Quest collector");
    a.add<BoxCollider2D>().isTrigger = true;
    quest = &a.add<cool>();
    auto& b = w.createObject("Box collector");
    b.transform.setPosition({100, 0, 0});
    b.add<BoxCollider2D>().isTrigger = true;
    boxes = &b.add<cool2>();
    auto& f1 = w.createObject("Ladder in place");
    f1.transform.setPosition({5, 5, 2});
    follower1 = &f1.add<we1>();
    follower1->ool = Ref<cool>(*quest);
    auto& f2 = w.createObject("Bridge in place");
    f2.transform.setPosition({6, 6, 2});
    follower2 = &f2.add<we2>();
    follower2->ool = Ref<cool2>(*boxes);
    w.runFrame(0.02f);
  }

  // Drops a tagged item into a collector (x 0: the quest collector, 100: the boxes).
  Ref<SceneObject> drop(const std::string& tag, float x) {
    auto& o = w.createObject(tag);
    o.tag = tag;
    o.transform.setPosition({x, 0, 0});
    o.add<Body2D>().gravityScale = 0;
    o.add<BoxCollider2D>().size = {0.5f, 0.5f};
    // Taken before the frame: the collector may remove the object in it.
    Ref<SceneObject> ref(o);
    // One frame covers both the contact and the removal, so alive() on the returned reference
    // tells whether the item was taken.
    w.runFrame(0.02f);
    return ref;
  }

  World w;
  cool* quest = nullptr;
  cool2* boxes = nullptr;
  we1* follower1 = nullptr;
  we2* follower2 = nullptr;
};

void expectAt(const SceneObject& o, Vec3 p) {
  Vec3 q = o.transform.position();
  EXPECT_NEAR(q.x, p.x, 1e-5f);
  EXPECT_NEAR(q.y, p.y, 1e-5f);
  EXPECT_NEAR(q.z, p.z, 1e-5f);
}

TEST_F(CollectorsTest, QuestItemsCompleteInEitherOrder) {
  for (bool ladderFirst : {true, false}) {
    SCOPED_TRACE(ladderFirst ? "ladder first" : "cool first");
    // A fresh collector for each order.
    auto& o = w.createObject("Collector");
    o.transform.setPosition({50, 0, 0});
    o.add<BoxCollider2D>().isTrigger = true;
    auto& c = o.add<cool>();
    w.runFrame(0.02f);
    Ref<SceneObject> firstItem = drop(ladderFirst ? "ladder" : "cool", 50);
    EXPECT_FALSE(firstItem.alive());
    // One item sets only its own field, t for the ladder and t2 for the cool item; t3 stays 0
    // until both are 1.
    EXPECT_EQ(c.t3, 0);
    EXPECT_EQ(ladderFirst ? c.t : c.t2, 1);
    Ref<SceneObject> second = drop(ladderFirst ? "cool" : "ladder", 50);
    EXPECT_FALSE(second.alive());
    EXPECT_EQ(c.t, 1);
    EXPECT_EQ(c.t2, 1);
    EXPECT_EQ(c.t3, 1);
  }
}

TEST_F(CollectorsTest, ASecondLadderIsTakenAndChangesNothing) {
  drop("ladder", 0);
  Ref<SceneObject> again = drop("ladder", 0);
  EXPECT_FALSE(again.alive());
  // The second ladder leaves t at 1, unlike the box count, which goes on rising. With t2 still 0
  // the collection is incomplete, so the follower keeps its starting place.
  EXPECT_EQ(quest->t, 1);
  EXPECT_EQ(quest->t2, 0);
  EXPECT_EQ(quest->t3, 0);
  expectAt(follower1->object(), {5, 5, 2});
}

TEST_F(CollectorsTest, OtherThingsAreNotCollected) {
  Ref<SceneObject> a = drop("Ladder", 0);  // tags compare case and all
  Ref<SceneObject> b = drop("Player", 0);
  Ref<SceneObject> c = drop("ladder", 100);  // the box collector takes only boxes
  EXPECT_TRUE(a.alive());
  EXPECT_TRUE(b.alive());
  EXPECT_TRUE(c.alive());
  EXPECT_EQ(quest->t, 0);
  EXPECT_EQ(boxes->b, 0);
}

TEST_F(CollectorsTest, BoxesAreCountedBeyondThree) {
  const std::vector<float> expectedCounts = {1, 2, 3, 4};
  // b2 turns 1 with the third box and is still 1 after the fourth, while b goes on to 4.
  const std::vector<float> expectedDone = {0, 0, 1, 1};
  for (std::size_t i = 0; i < expectedCounts.size(); ++i) {
    Ref<SceneObject> box = drop("box", 100);
    EXPECT_FALSE(box.alive());
    EXPECT_EQ(boxes->b, expectedCounts[i]);
    EXPECT_EQ(boxes->b2, expectedDone[i]);
  }
}

TEST_F(CollectorsTest, FollowersWaitThenSitAtTheSamePoint) {
  drop("cool", 0);
  drop("box", 100);
  drop("box", 100);
  // Both collections are one item short here: the quest lacks its ladder, and only two of three
  // boxes are in.
  expectAt(follower1->object(), {5, 5, 2});
  expectAt(follower2->object(), {6, 6, 2});
  drop("ladder", 0);
  // The follower has already moved by the end of the frame that took the ladder. The other one
  // watches the box collector, so it must not react.
  expectAt(follower1->object(), kFollowerPoint);
  expectAt(follower2->object(), {6, 6, 2});
  drop("box", 100);
  expectAt(follower2->object(), kFollowerPoint);
  // Held there on every frame.
  follower1->object().transform.setPosition({0, 0, 0});
  w.runFrame(0.02f);
  expectAt(follower1->object(), kFollowerPoint);
  EXPECT_TRUE(w.log().lines().empty());
}

}  // namespace

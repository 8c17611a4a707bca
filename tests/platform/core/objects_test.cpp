// Objects, their placement, deferred destruction, references and registered instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"

using namespace engine;

namespace {
// Checks where objects are placed, how they are found, when destroyed ones go, and how a world's
// instances and random draws behave. Destruction takes two stages that many of these tests rely
// on: destroy() marks an object, and the end of the next runFrame() removes it with its children.
// Plain C++ references to a removed object dangle, so tests look at it afterwards through Ref,
// which turns empty, or through counters kept outside it. Positions are compared with a small
// tolerance because rotation brings in rounding.
void expectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}
}  // namespace

TEST(Transform, MovesAlongOwnAxesWithRotationButNotScale) {
  World w;
  auto& o = w.createObject("O");
  o.transform.localRotation = 90;
  o.transform.localScale = {-2, 3, 1};  // mirrored and stretched: neither changes a move
  o.transform.translate({1, 0, 0.5f});
  // The move along own x, turned by 90 degrees, points along y: (0, 1). Had the scale counted, x
  // would have become -2 and the result (0, -2).
  expectNear(o.transform.position(), {0, 1, 0.5f});
}

TEST(Transform, TwoComponentPointSetsDepthZero) {
  World w;
  auto& o = w.createObject("O");
  o.transform.setPosition({1, 2, 7});
  o.transform.setPosition(Vec2{3, 4});
  expectNear(o.transform.position(), {3, 4, 0});
}

TEST(Transform, ChildFollowsMirroredRotatedParent) {
  World w;
  auto& p = w.createObject("P");
  auto& c = w.createObject("C", &p);
  p.transform.localPosition = {10, 0, 0};
  p.transform.localScale = {-1, 1, 1};
  c.transform.localPosition = {2, 1, 0};
  // The parent's mirroring turns the local x of 2 into -2, and 10 - 2 = 8. Setting a world
  // position goes the other way: (5 - 10) / -1 = 5.
  expectNear(c.transform.position(), {8, 1, 0});
  c.transform.setPosition({5, 5, 0});
  expectNear(c.transform.localPosition, {5, 5, 0});
  p.transform.localScale = {1, 1, 1};
  p.transform.localRotation = 90;
  // The local (5, 5) turned by 90 degrees is (-5, 5), and adding the parent's (10, 0) gives (5, 5)
  // again.
  expectNear(c.transform.position(), {5, 5, 0});
  EXPECT_NEAR(c.transform.rotation(), 90, 1e-4f);
}

TEST(Objects, FindByTagSeesOnlyActiveObjects) {
  World w;
  auto& a = w.createObject("A");
  a.tag = "Player";
  auto& b = w.createObject("B");
  b.tag = "Player";
  auto& lower = w.createObject("C");
  lower.tag = "player";
  a.setActive(false);
  // A has the tag but is inactive, and C's "player" differs in case, which leaves B alone.
  EXPECT_EQ(w.findWithTag("Player"), &b);
  EXPECT_EQ(w.findAllWithTag("Player").size(), 1u);
  EXPECT_EQ(w.findWithTag("Weapon"), nullptr);
}

TEST(Objects, ComponentsOnObjectAndChildren) {
  struct Marker : Behaviour {};
  World w;
  auto& root = w.createObject("Root");
  auto& child = w.createObject("Child", &root);
  auto& grand = w.createObject("Grand", &child);
  auto& m = grand.add<Marker>();
  EXPECT_EQ(root.get<Marker>(), nullptr);
  EXPECT_EQ(root.getInChildren<Marker>(), &m);
  child.setActive(false);
  // Grand is active itself, but lies under an inactive object, so the search passes it by unless
  // inactive ones are asked for.
  EXPECT_EQ(root.getInChildren<Marker>(), nullptr);
  EXPECT_EQ(root.getInChildren<Marker>(true), &m);
  EXPECT_EQ(w.find("Root/Child/Grand"), &grand);
}

TEST(Destruction, RemovedAtTheEndOfTheFrameThenReferencesAreAbsent) {
  struct Counter : Behaviour {
    int frames = 0;
    bool gone = false;
    void frame() override { ++frames; }
    void destroyed() override { gone = true; }
  };
  World w;
  auto& o = w.createObject("O");
  auto& child = w.createObject("Child", &o);
  auto& c = child.add<Counter>();
  Ref<SceneObject> ref(o);
  Ref<Counter> cref(c);
  w.runFrame(0.1f);
  EXPECT_EQ(c.frames, 1);
  w.destroy(o);
  EXPECT_TRUE(ref) << "still there until the frame ends";
  EXPECT_TRUE(o.destroyPending());
  EXPECT_TRUE(c.gone == false);
  w.runFrame(0.1f);
  // From here on o and c dangle; only the two Refs may be used.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(cref);
  EXPECT_EQ(ref.get(), nullptr);
  // Using an empty Ref throws instead of following a null pointer, so a hook that does so can be
  // stopped and reported.
  EXPECT_THROW((void)ref->name, MissingReference);
  EXPECT_TRUE(w.roots().empty());
}

TEST(Destruction, DestroyingInsideAHookIsSafeForTheRestOfTheFrame) {
  struct Killer : Behaviour {
    Ref<SceneObject> victim;
    void frame() override {
      // The Ref still holds after this call, as the victim stays until the frame ends; it is empty
      // in later frames, and the test then skips the call.
      if (victim) world().destroy(*victim);
    }
  };
  struct Victim : Behaviour {
    int frames = 0;
    void frame() override { ++frames; }
  };
  World w;
  auto& k = w.createObject("K").add<Killer>();
  auto& v = w.createObject("V").add<Victim>();
  k.victim = Ref<SceneObject>(v.object());
  w.runFrame(0.1f);
  EXPECT_EQ(w.roots().size(), 1u);
  EXPECT_FALSE(k.victim);
}

TEST(Destruction, ChildrenAndParentsInOneFrameEachGoOnceAndTheRestKeepTheirOrder) {
  struct Gone : Behaviour {
    // Points to a counter in the test, because the behaviour is gone by the time the total is
    // read.
    int* count = nullptr;
    void destroyed() override { ++*count; }
  };
  World w;
  int destroyed = 0;
  auto& keep = w.createObject("Keep");
  std::vector<SceneObject*> kids;
  for (int i = 0; i < 6; ++i) {
    kids.push_back(&w.createObject("k" + std::to_string(i), &keep));
    kids.back()->add<Gone>().count = &destroyed;
  }
  auto& doomed = w.createObject("Doomed");
  auto& inner = w.createObject("Inner", &doomed);
  inner.add<Gone>().count = &destroyed;
  doomed.add<Gone>().count = &destroyed;
  w.createObject("Last");
  w.destroy(*kids[1]);
  w.destroy(*kids[4]);
  w.destroy(inner);  // first the child, then its parent: one removal each
  w.destroy(doomed);
  w.runFrame(0.1f);
  // k1, k4, Inner and Doomed make 4. Inner is both marked itself and inside a marked parent, so
  // handling it twice would give 5.
  EXPECT_EQ(destroyed, 4);
  std::vector<std::string> names;
  for (auto& c : keep.children()) names.push_back(c->name);
  // Filling a gap with the last child would be quicker, but would put k5 ahead of k2; the order
  // has to survive.
  EXPECT_EQ(names, (std::vector<std::string>{"k0", "k2", "k3", "k5"}));
  ASSERT_EQ(w.roots().size(), 2u);
  EXPECT_EQ(w.roots()[1]->name, "Last");
}

namespace {
struct Holder : Behaviour {
  Ref<SceneObject> point;
  int frames = 0;
  void frame() override {
    // Counted before the line that throws, so the total shows that the hook is called again in the
    // second frame despite failing in the first.
    ++frames;
    point->transform.translate({1, 0, 0});
  }
};
// The log line takes the field's name from this registration.
REFLECT(Holder) { t.field("point", &Holder::point); }
}  // namespace

TEST(MissingReference, LoggedOnceWithObjectBehaviourAndFieldAndTheFrameGoesOn) {
  struct After : Behaviour {
    int frames = 0;
    void frame() override { ++frames; }
  };
  World w;
  auto& h = w.createObject("Hero").add<Holder>();
  auto& after = w.createObject("Next").add<After>();
  w.runFrame(0.1f);
  w.runFrame(0.1f);
  EXPECT_EQ(after.frames, 2);
  EXPECT_EQ(h.frames, 2);
  ASSERT_EQ(w.log().lines().size(), 1u);
  EXPECT_EQ(w.log().lines()[0], "Missing reference: object 'Hero', behaviour 'Holder', field 'point' (in frame)");
}

namespace {
struct Solo : Behaviour {
  void created() override {
    // This is the world's own slot, so assigning to it registers the instance. The slot reads as
    // empty once its holder is removed, which lets a later newcomer take it.
    auto& inst = world().instance<Solo>();
    if (inst) world().destroy(object());
    else inst = Ref<Solo>(this);
  }
};
}  // namespace

TEST(RegisteredInstance, NewcomerDestroysItsOwnObjectAndAGoneInstanceIsAbsent) {
  World w;
  auto& first = w.createObject("First").add<Solo>();
  w.createObject("Second").add<Solo>();
  w.runFrame(0.1f);
  ASSERT_EQ(w.roots().size(), 1u);
  EXPECT_EQ(w.instance<Solo>().get(), &first);
  w.destroy(first.object());
  w.runFrame(0.1f);
  EXPECT_FALSE(w.instance<Solo>());
  auto& third = w.createObject("Third").add<Solo>();
  EXPECT_EQ(w.instance<Solo>().get(), &third);
}

TEST(RegisteredInstance, EachWorldHasItsOwn) {
  World a, b;
  auto& sa = a.createObject("S").add<Solo>();
  auto& sb = b.createObject("S").add<Solo>();
  EXPECT_EQ(a.instance<Solo>().get(), &sa);
  EXPECT_EQ(b.instance<Solo>().get(), &sb);
}

TEST(Random, QueuedDrawsComeFirstAndBoundsHold) {
  World w;
  w.random().queue(85);
  w.random().queue(0.5);
  EXPECT_EQ(w.random().range(0, 100), 85);
  EXPECT_FLOAT_EQ(w.random().range(0.0f, 1.0f), 0.5f);
  for (int i = 0; i < 2000; ++i) {
    // The upper bound is excluded for integers, giving 100 to 102, while the float range may
    // return either end.
    int n = w.random().range(100, 103);
    EXPECT_TRUE(n >= 100 && n < 103);
    float f = w.random().range(-1.0f, 1.0f);
    EXPECT_TRUE(f >= -1.0f && f <= 1.0f);
  }
  // An empty integer range returns its lower bound.
  EXPECT_EQ(w.random().range(5, 5), 5);
}

TEST(Random, SameSeedSameDraws) {
  World a(WorldOptions{.seed = 7}), b(WorldOptions{.seed = 7});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.random().range(0, 1000000), b.random().range(0, 1000000));
}

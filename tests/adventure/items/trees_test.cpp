// Choppable trees: the tint under the pointer and its fade, taps to fell, the pieces
// and their sounds, the felled tree, and the tree that can be felled again.
#include <gtest/gtest.h>

#include <cmath>

#include "adventure/items/tree.h"
#include "adventure/items/tree2.h"
#include "adventure/items/tree3.h"
#include "audio/sound_source.h"
#include "engine.h"
#include "physics/physics.h"
#include "render/camera.h"
#include "render/sprite_drawer.h"
#include "support/temp_assets.h"
#include "ui/ui.h"

using namespace engine;
using namespace game;

namespace {

// Green, blue and alpha all differ from white and from each other, so a mixed-up channel shows in
// the checks. Red is already 1 and does not change during a fade.
const Color kGlow{1, 0.5f, 0.2f, 0.8f};
const Vec3 kTreeAt{2, 1.5f, 0};  // its 1 x 3 collider reaches down to y = 0

class TreesTest : public ::testing::Test {
 protected:
  // The World takes its assets folder from dir, so dir must be declared before w: members are
  // built in that order and destroyed in reverse. The log template only has to be on disk before
  // plant() asks for it.
  TreesTest() : w(WorldOptions{.assetsDir = dir.root()}) {
    dir.write("templates/Items/Log.json", R"({"object": {"name": "Log", "tag": "log"}})");
    w.facility<Physics2D>().gravity = {0, 0};
  }

  // Builds a standing tree with a sprite, a collider and a piece to drop. Only the type tree gets
  // a sound source, since the wood field is set for that type alone. The source sits in a child
  // named Wood, which gives the path Tree/Wood that woodSounds() counts.
  template <class Tree>
  Tree& plant(float health = 100) {
    auto& o = w.createObject("Tree");
    o.transform.setPosition(kTreeAt);
    auto& sprite = o.add<SpriteDrawer>();
    sprite.image = "sprites/items/tree.svg";
    sprite.tint = {0, 1, 0, 1};  // the scene's own tint is replaced by white
    o.add<BoxCollider2D>().size = {1, 3};
    auto& t = o.add<Tree>();
    t.AddColorWithEnter = kGlow;
    t.Health = health;
    t.TreeDropedElement = &w.assets().templ("Items/Log");
    t.Destroyed = "sprites/items/stump.svg";
    if constexpr (std::is_same_v<Tree, tree>) {
      auto& sound = w.createObject("Wood", &o);
      auto& s = sound.add<SoundSource>();
      s.clip = "sounds/wood.wav";
      t.wood = Ref<SoundSource>(s);
    }
    return t;
  }

  // The tests index this list in the order the pieces were dropped, the oldest first.
  std::vector<SceneObject*> pieces() const { return w.findAllWithTag("log"); }
  int woodSounds() { return w.facility<Audio>().recording()->count("Tree/Wood"); }
  Color tint(const ChoppableTree& t) const { return t.get<SpriteDrawer>()->tint; }

  testing_support::TempAssets dir;
  World w;
};

void expectColor(Color a, Color b, float tol = 1e-5f) {
  EXPECT_NEAR(a.r, b.r, tol);
  EXPECT_NEAR(a.g, b.g, tol);
  EXPECT_NEAR(a.b, b.b, tol);
  EXPECT_NEAR(a.a, b.a, tol);
}

TEST_F(TreesTest, TintShowsOnEnterAndFadesByTheStepAfterLeaving) {
  auto& t = plant<tree>();
  w.runFrame(0.02f);  // first frame and one physics step
  expectColor(tint(t), {1, 1, 1, 1});
  t.OnEnter();
  // Entering sets the added colour at once, but the sprite's tint is checked only after the next
  // frame.
  expectColor(t._currentAddedColor, kGlow);
  w.runFrame(0.02f);
  expectColor(tint(t), kGlow);
  t.OnExit();
  EXPECT_EQ(w.log().lines(), std::vector<std::string>{"Exit"});
  // Each step of 0.02 s takes 2% of what is left to white.
  for (int i = 0; i < 50; ++i) w.runFrame(0.02f);
  // What is left shrinks by a factor of 0.98 per step, so after 50 steps green is about 1 - 0.5 *
  // 0.364 = 0.82 and blue about 0.71.
  const float left = std::pow(0.98f, 50.0f);  // about 0.36 after one second
  expectColor(tint(t), {1, 1 - 0.5f * left, 1 - 0.8f * left, 1 - 0.2f * left}, 1e-4f);
  for (int i = 0; i < 200; ++i) w.runFrame(0.02f);
  // After 250 steps about 0.6% is left, which puts blue some 0.005 below white. The fade only
  // approaches white, hence the wider tolerance.
  expectColor(tint(t), {1, 1, 1, 1}, 0.01f);
}

TEST_F(TreesTest, EnteringAgainStopsTheFadeAndEveryLeaveLogsExit) {
  auto& t = plant<tree>();
  w.runFrame(0.02f);
  t.OnEnter();
  t.OnExit();
  w.runFrame(0.1f);  // five steps of fading
  t.OnEnter();
  // _isClear is true while the tint fades and false while the pointer is on the tree. Entering
  // must reset it, or the ten steps below would go on fading the glow.
  EXPECT_FALSE(t._isClear);
  for (int i = 0; i < 10; ++i) w.runFrame(0.02f);
  expectColor(tint(t), kGlow);
  t.OnExit();
  EXPECT_EQ(w.log().lines(), (std::vector<std::string>{"Exit", "Exit"}));
}

TEST_F(TreesTest, TapsToFell) {
  struct Case {
    float health;
    int tapsStanding;
    float healthBeforeFall;
  };
  // A tap takes 25 health, and the tree falls once none is left. From 100 it stands at 75, 50 and
  // 25, and the fourth tap fells it. From 30 it stands at 5 and then drops below zero, while 25
  // reaches exactly 0, which already counts as felled.
  for (Case c : {Case{100, 3, 25}, Case{30, 1, 5}, Case{25, 0, 25}}) {
    SCOPED_TRACE(c.health);
    auto& t = plant<tree2>(c.health);
    w.runFrame(0.02f);
    for (int i = 0; i < c.tapsStanding; ++i) t.OnClick();
    EXPECT_FLOAT_EQ(t.Health, c.healthBeforeFall);
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.get<SpriteDrawer>()->image, "sprites/items/tree.svg");
    // The fall draws its number of pieces; zero keeps logs out of the cases that follow.
    w.random().queue(0);
    t.OnClick();
    EXPECT_LE(t.Health, 0);
    EXPECT_FALSE(t.enabled);
    EXPECT_EQ(t.get<SpriteDrawer>()->image, "sprites/items/stump.svg");
    w.destroy(t.object());
    w.runFrame(0.02f);
  }
}

TEST_F(TreesTest, AFelledTreeDropsStackedPiecesWithASoundEachAndLiesAtItsColliderBottom) {
  for (int n : {3, 4}) {
    SCOPED_TRACE(n);
    auto& t = plant<tree>(25);
    w.runFrame(0.02f);
    // The tree is glowing when it falls, so the white tint checked below shows that the fall
    // clears the highlight.
    t.OnEnter();
    w.runFrame(0.02f);
    // The recording counts sounds over the whole test, so each round compares with its own
    // starting count.
    const int soundsBefore = woodSounds();
    w.random().queue(n);
    t.OnClick();
    w.runFrame(0.02f);
    auto logs = pieces();
    ASSERT_EQ(logs.size(), static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      Vec3 p = logs[i]->transform.position();
      EXPECT_FLOAT_EQ(p.x, kTreeAt.x);
      // Pieces stack one unit apart, from the tree's position upwards: 1.5, 2.5, 3.5 and, with
      // four, 4.5.
      EXPECT_FLOAT_EQ(p.y, kTreeAt.y + i);
      EXPECT_EQ(logs[i]->transform.rotation(), 0);
    }
    EXPECT_EQ(woodSounds() - soundsBefore, n);
    Vec3 at = t.object().transform.position();
    EXPECT_FLOAT_EQ(at.x, kTreeAt.x);
    // The tree moves down by half its collider's height, 1.5 - 3 / 2 = 0, to lie where the
    // collider ended.
    EXPECT_NEAR(at.y, 0, 1e-5f);
    expectColor(tint(t), {1, 1, 1, 1});
    EXPECT_FALSE(t.get<Collider2D>()->enabled);
    // Inert from now on: taps, the pointer and the steps change nothing.
    t.OnClick();
    t.OnEnter();
    for (int i = 0; i < 5; ++i) w.runFrame(0.02f);
    EXPECT_EQ(pieces().size(), static_cast<std::size_t>(n));
    expectColor(tint(t), {1, 1, 1, 1});
    // pieces() searches the whole World, so logs left here would be counted in the next round.
    for (auto* p : pieces()) w.destroy(*p);
    w.destroy(t.object());
    w.runFrame(0.02f);
  }
}

TEST_F(TreesTest, ASilentTreeMayDropNothing) {
  auto& t = plant<tree2>(25);
  w.runFrame(0.02f);
  w.random().queue(0);
  t.OnClick();
  w.runFrame(0.02f);
  EXPECT_TRUE(pieces().empty());
  EXPECT_FALSE(t.enabled);
}

// This tree draws a new point on each physics step but moves there only when a tap fells it. It
// stays enabled, with its collider on, so it can fall again.
TEST_F(TreesTest, TheMagicTreeFallsAgainOnEveryTapAndJumpsToTheLatestPoint) {
  auto& t = plant<tree3>(25);
  w.runFrame(0.02f);  // first frame; one step draws a point
  EXPECT_GE(t.x, -50);
  EXPECT_LE(t.x, 50);
  EXPECT_GE(t.y, -15);
  EXPECT_LE(t.y, 19);
  w.random().queue(-50);
  w.random().queue(19);
  w.runFrame(0.02f);
  EXPECT_EQ(t.x, -50);
  EXPECT_EQ(t.y, 19);
  t.OnClick();  // the piece count is always 1
  // A frame of zero length runs no physics step, so no new point replaces the queued one before
  // the checks.
  w.runFrame(0.0f);
  ASSERT_EQ(pieces().size(), 1u);
  // The piece drops where the tree stood before its jump, not at the new point.
  EXPECT_FLOAT_EQ(pieces()[0]->transform.position().y, kTreeAt.y);
  Vec3 p = t.object().transform.position();
  EXPECT_EQ(p, (Vec3{-50, 19, 0}));
  EXPECT_TRUE(t.enabled);
  EXPECT_TRUE(t.get<Collider2D>()->enabled);

  w.random().queue(10);
  w.random().queue(-15);
  w.runFrame(0.02f);
  t.OnClick();
  w.runFrame(0.0f);
  ASSERT_EQ(pieces().size(), 2u);
  // The second piece lies at the first jump's point. The step in between drew a new point without
  // moving the tree.
  EXPECT_FLOAT_EQ(pieces()[1]->transform.position().x, -50);
  EXPECT_EQ(t.object().transform.position(), (Vec3{10, -15, 0}));
  // Health keeps falling past zero, from 25 to 0 to -25, and each tap at or below zero is another
  // fall.
  EXPECT_FLOAT_EQ(t.Health, -25);
  // Its highlight keeps working.
  t.OnEnter();
  w.runFrame(0.02f);
  expectColor(tint(t), kGlow);
}

// The scene binds the pointer events of the tree's object to its operations.
TEST_F(TreesTest, PointerEventsOfTheTreesObjectReachItsOperations) {
  // Here the operations are reached through pointer input and bindings by name, not by direct
  // calls. Input is queued first and takes effect in the frame that follows, so each action has
  // its own runFrame.
  installPointerInput(w);
  auto& cam = w.createObject("Main Camera");
  cam.tag = "MainCamera";
  cam.transform.setPosition({0, 0, -10});
  auto& camera = cam.add<Camera>();
  auto& t = plant<tree>(50);
  auto& b = t.object().add<PointerBindings>();
  b.enter.push_back(EventBinding{Ref<Component>(t), "OnEnter", {}});
  b.exit.push_back(EventBinding{Ref<Component>(t), "OnExit", {}});
  b.click.push_back(EventBinding{Ref<Component>(t), "OnClick", {}});
  w.runFrame(0.02f);

  Vec2 onTree = camera.worldToScreen(kTreeAt);
  // The collider covers x 1.5 to 2.5 and y 0 to 3, so this point is well clear of it.
  Vec2 away = camera.worldToScreen({-3, -3, 0});
  input(w).pointerMove(onTree);
  w.runFrame(0.02f);
  EXPECT_FALSE(t._isClear);
  expectColor(t._currentAddedColor, kGlow);
  input(w).pointerDown(onTree);
  input(w).pointerUp(onTree);
  w.runFrame(0.02f);
  // Down and up at the same spot make one click, which takes 50 to 25 and leaves the tree
  // standing, so it can still react to the pointer leaving.
  EXPECT_FLOAT_EQ(t.Health, 25);
  input(w).pointerMove(away);
  w.runFrame(0.02f);
  EXPECT_TRUE(t._isClear);
  EXPECT_TRUE(w.log().contains("Exit"));
}

}  // namespace

namespace {

// The shipped trees answer every tap before the last: a knock, a shake, chips, and a bar
// of what is left; the felled tree lies straight and shows no bar.
TEST(ChopFeedbackTest, EveryTapShowsProgressUntilTheFall) {
  struct Case {
    const char* templ;
    const char* tree;
  } cases[] = {{"Adventure/Items/Tree", "tree"}, {"Adventure/Items/Tree2", "tree2"}, {"Adventure/Items/Tree3", "tree3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
    w.facility<Physics2D>().gravity = {0, 0};
    Ref<SceneObject> t = w.copy(c.templ, {0, 0, 0});
    ASSERT_TRUE(t);
    auto* chop = t->get<ChoppableTree>();
    SceneObject* bar = w.find(std::string(t->name) + "/Bar");
    SceneObject* chips = w.find(std::string(t->name) + "/Chips");
    // The parts are looked up by path under the copy's own name. Stopping here keeps a template
    // without them from being dereferenced below.
    ASSERT_TRUE(chop && bar && chips);
    auto* fill = bar->children().front()->get<SpriteDrawer>();
    const float fullWidth = fill->size.x;
    w.runFrame(0.02f);
    EXPECT_FALSE(bar->activeSelf());
    // The shares of the full bar after one, two and three taps; the fourth tap is the fall.
    const float left[] = {0.75f, 0.5f, 0.25f};
    for (int tap = 0; tap < 3; ++tap) {
      SCOPED_TRACE(tap);
      chop->OnClick();
      w.runFrame(0.02f);
      EXPECT_TRUE(bar->activeSelf());
      EXPECT_TRUE(chips->activeSelf());
      EXPECT_NEAR(fill->size.x, fullWidth * left[tap], 1e-4f);
      // The fill keeps its left end where the full bar's was.
      EXPECT_NEAR(fill->transform().localPosition.x - fill->size.x / 2, -fullWidth / 2, 1e-4f);
      EXPECT_NE(t->transform.rotation(), 0);  // swaying
      // Half a second is enough for the sway to end at exactly 0 and for the chips to be hidden,
      // so the next tap starts from rest.
      for (int i = 0; i < 25; ++i) w.runFrame(0.02f);
      EXPECT_EQ(t->transform.rotation(), 0);
      EXPECT_FALSE(chips->activeSelf());
    }
    EXPECT_EQ(w.facility<Audio>().recording()->count(std::string(t->name) + "/Knock"), 3);
    chop->OnClick();  // the fall
    w.runFrame(0.02f);
    EXPECT_FALSE(bar->activeSelf());
    // Only one frame has passed since the tap, so the fall must leave the tree straight at once
    // instead of letting a sway run out.
    EXPECT_EQ(t->transform.rotation(), 0);
    EXPECT_EQ(t->get<SpriteDrawer>()->image, "sprites/items/stump.svg");
    // The felling tap knocks as well, which makes four knocks for four taps.
    EXPECT_EQ(w.facility<Audio>().recording()->count(std::string(t->name) + "/Knock"), 4);
  }
}

}  // namespace

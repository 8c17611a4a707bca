// Score gates, the bought object and the wandering object: thresholds, target points
// and a point that is held on every frame while the gate is open.
#include <gtest/gtest.h>

#include "adventure/items/Change1.h"
#include "adventure/items/Change2.h"
#include "adventure/items/Change3.h"
#include "adventure/items/Change4.h"
#include "adventure/items/First.h"
#include "adventure/items/change.h"
#include "engine.h"

using namespace engine;
using namespace game;

namespace {

// The z of 3 differs from the 0 of the gates' target points, so an opened gate also shows in its
// depth.
const Vec3 kStart{40, 40, 3};  // where the scene put the gated object

// Bare counters whose scores the tests write directly. The references point at components that the
// World owns, so the World must outlive this struct.
struct Counters {
  explicit Counters(World& w)
      : one(w.createObject("Score").add<ScoreManager>()),
        two(w.createObject("Score2").add<ScoreManager2>()),
        three(w.createObject("Score3").add<ScoreManager3>()) {}
  ScoreManager& one;
  ScoreManager2& two;
  ScoreManager3& three;
};

// Puts a gate at kStart and wires the counters it has fields for: the third alone if it has a
// ScoreManager3 field, otherwise the first two. The requires test depends on Gate, so a type
// without that field takes the other branch instead of failing to compile.
template <class Gate>
Gate& makeGate(World& w, Counters& c) {
  auto& o = w.createObject("Gate");
  o.transform.setPosition(kStart);
  auto& g = o.add<Gate>();
  if constexpr (requires { g.ScoreManager3; }) {
    g.ScoreManager3 = Ref<ScoreManager3>(c.three);
  } else {
    g.ScoreManager = Ref<ScoreManager>(c.one);
    g.ScoreManager2 = Ref<ScoreManager2>(c.two);
  }
  return g;
}

void expectAt(const SceneObject& o, Vec3 p) {
  Vec3 q = o.transform.position();
  EXPECT_NEAR(q.x, p.x, 1e-5f);
  EXPECT_NEAR(q.y, p.y, 1e-5f);
  EXPECT_NEAR(q.z, p.z, 1e-5f);
}

// The scores s1 to s3 are in place before the gate's first frame. The name becomes part of the
// test's name, so it must be unique and keep to letters, digits and underscores.
struct GateCase {
  const char* name;
  int which;  // 1 to 4: Change1 .. Change4
  int s1, s2, s3;
  bool opens;
};

class ScoreGates : public ::testing::TestWithParam<GateCase> {};

// Runs one gate with the case's scores; returns the gate's object.
template <class Gate>
void runCase(const GateCase& c, Vec3 target, bool drawn) {
  World w;
  Counters counters(w);
  counters.one.score = c.s1;
  counters.two.score = c.s2;
  counters.three.score = c.s3;
  Gate& g = makeGate<Gate>(w, counters);
  // The gate draws x before y, so the values are queued in that order. Change2 has a fixed point
  // and draws nothing.
  if (drawn) {
    w.random().queue(target.x);
    w.random().queue(target.y);
  }
  w.runFrame(0.25f);
  // The point is set on the first frame even when the gate stays shut; the scores decide only
  // whether the object goes there.
  EXPECT_FLOAT_EQ(g.x, target.x);
  EXPECT_FLOAT_EQ(g.y, target.y);
  expectAt(g.object(), c.opens ? target : kStart);
  // Open gates hold their point: whatever moves the object, the next frame puts it back.
  g.object().transform.setPosition({1, 2, 3});
  w.runFrame(0.25f);
  expectAt(g.object(), c.opens ? target : Vec3{1, 2, 3});
  EXPECT_TRUE(w.log().lines().empty());
}

TEST_P(ScoreGates, OpenOnlyAtTheirThresholds) {
  const GateCase& c = GetParam();
  // The points for Change3 and Change4 are opposite corners of the square that random points come
  // from, x -14 to 18 and y -9 to 15.
  switch (c.which) {
    case 1: runCase<Change1>(c, {5, 7, 0}, true); break;
    case 2: runCase<Change2>(c, {-3, 0, 0}, false); break;
    case 3: runCase<Change3>(c, {-14, 15, 0}, true); break;
    case 4: runCase<Change4>(c, {18, -9, 0}, true); break;
  }
}

// The cases sit on both sides of each limit. Change1 opens at 10 and 5, but not at 10 and 4, nor
// at 9 and 50, so a high second score cannot make up for a low first one. Change2 accepts a first
// score of 0 but not -1.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, ScoreGates,
    ::testing::Values(GateCase{"Change1_10_4", 1, 10, 4, 0, false}, GateCase{"Change1_10_5", 1, 10, 5, 0, true},
                      GateCase{"Change1_9_50", 1, 9, 50, 0, false},
                      GateCase{"Change2_0_11", 2, 0, 11, 0, false}, GateCase{"Change2_0_12", 2, 0, 12, 0, true},
                      GateCase{"Change2_negative_first", 2, -1, 12, 0, false},
                      GateCase{"Change3_10_9", 3, 10, 9, 0, false}, GateCase{"Change3_9_10", 3, 9, 10, 0, false},
                      GateCase{"Change3_10_10", 3, 10, 10, 0, true},
                      GateCase{"Change4_only_third_counts", 4, 100, 100, 2, false},
                      GateCase{"Change4_3", 4, 0, 0, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScoreGate, OpensOnTheFrameTheScoreArrivesAndStaysOpen) {
  World w;
  Counters c(w);
  auto& g = makeGate<Change2>(w, c);
  w.runFrame(0.25f);
  expectAt(g.object(), kStart);
  // The first score is still 0, which Change2 accepts, so the second one alone opens the gate.
  c.two.score = 12;
  w.runFrame(0.25f);
  expectAt(g.object(), {-3, 0, 0});
  for (int i = 0; i < 5; ++i) w.runFrame(0.25f);
  expectAt(g.object(), {-3, 0, 0});
}

TEST(ScoreGate, ReadsTheSecondCounterOnlyWhenTheFirstPasses) {
  World w;
  Counters c(w);
  auto& g = makeGate<Change1>(w, c);
  // With the first score at 0 the empty reference is never read and the log stays clean. Once the
  // first score is 10 the gate goes on to the second counter, and the log names the missing
  // reference.
  g.ScoreManager2.reset();
  w.runFrame(0.25f);
  // The streamed part is evaluated only when the check fails, so front() is reached only if there
  // is a line.
  EXPECT_TRUE(w.log().lines().empty()) << w.log().lines().front();
  c.one.score = 10;
  w.runFrame(0.25f);
  ASSERT_EQ(w.log().lines().size(), 1u);
  EXPECT_NE(w.log().lines()[0].find("ScoreManager2"), std::string::npos) << w.log().lines()[0];
}

TEST(ScoreGate, RandomPointsStayInTheirSquare) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    World w(WorldOptions{.seed = seed});
    Counters c(w);
    auto& g1 = makeGate<Change1>(w, c);
    auto& g3 = makeGate<Change3>(w, c);
    auto& g4 = makeGate<Change4>(w, c);
    // All scores are 0, so these gates stay shut, but their points are drawn on this frame all the
    // same.
    w.runFrame(0.25f);
    for (auto [x, y] : {std::pair{g1.x, g1.y}, std::pair{g3.x, g3.y}, std::pair{g4.x, g4.y}}) {
      EXPECT_GE(x, -14);
      EXPECT_LE(x, 18);
      EXPECT_GE(y, -9);
      EXPECT_LE(y, 15);
    }
  }
}

TEST(BoughtObject, BuyMovesToItsPointOrToTheOriginBeforeTheFirstFrame) {
  World w;
  Counters c(w);
  auto& o = w.createObject("Shop item");
  o.transform.setPosition(kStart);
  auto& ch = o.add<change>();
  // Before the first frame the object's own point is not set yet, so buying sends it to the
  // origin.
  ch.Buy();
  expectAt(o, {0, 0, 0});
  o.transform.setPosition(kStart);
  c.one.score = 100;  // no counter plays a part
  w.runFrame(0.25f);
  // Unlike an open gate, this object is not held at its point: a frame leaves it where it was put,
  // and only Buy moves it.
  expectAt(o, kStart);
  ch.Buy();
  expectAt(o, {87.5f, 22.5f, 0});
  EXPECT_EQ(c.one.score, 100);
}

TEST(Wanderer, JumpsToANewPointInItsSquareEveryFrame) {
  World w;
  auto& o = w.createObject("First");
  o.transform.setPosition({0, 0, 9});
  o.add<First>();
  // The queued pair is a corner of the allowed area, the lowest x with the highest y. The z goes
  // from 9 to 0 as well.
  w.random().queue(-50);
  w.random().queue(19);
  w.runFrame(0.1f);
  expectAt(o, {-50, 19, 0});
  Vec3 last = o.transform.position();
  for (int i = 0; i < 200; ++i) {
    w.runFrame(0.1f);
    Vec3 p = o.transform.position();
    // The first pass compares with the queued corner, later ones with the frame before, so a frame
    // that skipped its jump would fail here.
    EXPECT_NE(p, last);
    EXPECT_GE(p.x, -50);
    EXPECT_LE(p.x, 50);
    EXPECT_GE(p.y, -15);
    EXPECT_LE(p.y, 19);
    EXPECT_EQ(p.z, 0);
    last = p;
  }
}

}  // namespace

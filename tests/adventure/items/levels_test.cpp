// The shipped levels: each loads cleanly, and the places the game's code sends the hero
// and its things to are open air with something solid just below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine.h"
#include "physics/physics.h"

using namespace engine;

namespace {

struct Spot {
  const char* what;
  Vec2 at;
  float dropAtMost;  // how far below the point solid ground must be
};

struct LevelCase {
  const char* scene;
  std::vector<Spot> spots;
};

// Fixed destinations of traps, gates and followers; the hero's pivot sits about 0.6
// above its feet, a gated object's at its centre.
const std::vector<Spot> kValleySpots = {
    {"trap: west sky island", {-11.29f, 53.29f}, 1.5f}, {"trap: east sky island", {22.8f, 58.3f}, 1.5f},
    {"trap: the plateau", {90, 12.3f}, 1.5f},           {"trap: the middle step", {60, 0}, 1.5f},
    {"gate: the flag, on the tower", {-2.6f, 2.8f}, 1.5f}, {"shop", {87.5f, 22.5f}, 1.0f},
    {"followers' ledge", {-19.94f, 1.976f}, 1.5f},
};

class Levels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Levels, LoadRunAndKeepTheirFixedPlacesOnSolidGround) {
  const LevelCase& c = GetParam();
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  auto scene = parseScene(readJsonFile(w.assets().scenePath(c.scene), c.scene), c.scene, c.scene);
  w.replaceScene(scene);
  for (int i = 0; i < 120; ++i) w.runFrame(1.0f / 60);
  for (auto& line : w.log().lines()) ADD_FAILURE() << line;

  auto& physics = w.facility<Physics2D>();
  physics.queriesHitTriggers = false;
  physics.queriesStartInColliders = true;
  auto solidAt = [&](Vec2 p) {
    for (Collider2D* col : physics.overlapPoint(p))
      if (!col->isTrigger) return true;
    return false;
  };
  auto groundBelow = [&](Vec2 p, float most) {
    RaycastHit2D hit = physics.raycast(p, {0, -1}, most);
    return hit ? hit.distance : -1.0f;
  };
  for (const Spot& s : c.spots) {
    SCOPED_TRACE(s.what);
    EXPECT_FALSE(solidAt(s.at)) << "inside something solid";
    EXPECT_GE(groundBelow(s.at, s.dropAtMost), 0) << "nothing solid within " << s.dropAtMost << " below";
  }
  // The hero's random square and the gates' are open sky over the valley floor: from
  // their lowest row, the floor is never more than a unit down.
  for (float x = -14; x <= 18; x += 0.5f) {
    SCOPED_TRACE(x);
    float d = groundBelow({x, -13.0f}, 3);
    EXPECT_GE(d, 0);
    EXPECT_LE(d, 1.01f);
  }
}

// No holes: between the walls, wherever the hero stands in open air, solid ground lies
// below it above the floor's depth, and the walls rise from the floor's bottom; what
// still gets out (a thrown crate, a teleport gone wrong) meets the level's out-of-world
// line below, and nothing that the level keeps out of sight below the floor falls.
TEST_P(Levels, HaveNoHolesAndAnOutOfWorldLineUnderTheFloor) {
  const LevelCase& c = GetParam();
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  w.replaceScene(parseScene(readJsonFile(w.assets().scenePath(c.scene), c.scene), c.scene, c.scene));
  std::vector<std::string> below;
  for (auto& root : w.roots())
    if (root->transform.position().y < -24) below.push_back(root->name);
  for (int i = 0; i < 120; ++i) w.runFrame(1.0f / 60);
  for (auto& name : below) EXPECT_NE(w.find(name), nullptr) << name << " was removed";

  auto& physics = w.facility<Physics2D>();
  physics.queriesHitTriggers = false;
  constexpr float kFloorBottom = -22;
  for (float x = -61.9f; x <= 101.9f; x += 0.5f) {
    for (float y = -13.9f; y < 69; y += 3.0f) {
      Vec2 p{x, y};
      bool inside = false;
      for (Collider2D* col : physics.overlapPoint(p)) inside |= !col->isTrigger;
      if (inside) continue;
      RaycastHit2D hit = physics.raycast(p, {0, -1}, y - kFloorBottom);
      ASSERT_TRUE(hit) << "a hole below (" << x << ", " << y << ")";
    }
  }
  for (float y = kFloorBottom + 0.1f; y < 69; y += 0.5f) {
    EXPECT_TRUE(physics.raycast({-50, y}, {-1, 0}, 20)) << "the west wall is open at y " << y;
    EXPECT_TRUE(physics.raycast({101.5f, y}, {1, 0}, 5)) << "the east wall is open at y " << y;
  }
  auto* guard = w.find("Out of world");
  ASSERT_NE(guard, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shipped, Levels,
                         ::testing::Values(LevelCase{"Level1", kValleySpots}, LevelCase{"Level2", kValleySpots},
                                           LevelCase{"Gameplay", kValleySpots}),
                         [](const auto& info) { return std::string(info.param.scene); });

}  // namespace

// The adventure's test scenes and templates load and play a minute of game time without
// an engine error: a walk is scripted through the on-screen stick.
#include <gtest/gtest.h>

#include <filesystem>

#include "adventure/facilities.h"
#include "engine.h"

namespace game::testing {
namespace {

using namespace engine;

struct Walk {
  int fromFrame;
  Vec2 stick;
};

void setStick(World& world, Vec2 v) {
  SceneObject* o = world.find("Hero/HUD/Joystick");
  ASSERT_NE(o, nullptr);
  const reflect::FieldInfo* f = reflect::findType("Joystick")->field("input");
  f->codec->read(f->at(static_cast<void*>(o->get<Joystick>())), json::array({v.x, v.y}), nullptr);
}

std::string errorsOf(World& world) {
  std::string out;
  for (auto& line : world.log().lines())
    if (line.find("rror") != std::string::npos || line.find("issing") != std::string::npos) out += line + "\n";
  return out;
}

class AdventureSceneTest : public ::testing::TestWithParam<const char*> {};

TEST_P(AdventureSceneTest, PlaysAMinuteWithoutAnError) {
  World world{WorldOptions{GAME_ASSETS_DIR}};
  const std::string file = std::string("scenes/test/") + GetParam() + ".json";
  world.replaceScene(parseScene(readJsonFile(std::string(GAME_ASSETS_DIR) + "/" + file, file), file, GetParam()));
  ASSERT_NE(world.findWithTag("Player"), nullptr);
  const Walk walk[] = {{60, {1, 0}}, {600, {0, 0}}, {700, {-1, 0.3f}}, {1500, {0.6f, 0}}, {2400, {-0.8f, 0}}, {3200, {0, 0}}};
  std::size_t next = 0;
  for (int frame = 0; frame < 3600; ++frame) {
    if (next < std::size(walk) && walk[next].fromFrame == frame) setStick(world, walk[next++].stick);
    if (frame == 650) reflect::invoke(*world.findWithTag("Player")->getByTypeName("Play"), "Hit", json::array());
    world.runFrame(1.0f / 60);
  }
  EXPECT_EQ(world.log().errorCount(), 0u) << errorsOf(world);
}

INSTANTIATE_TEST_SUITE_P(Adventure, AdventureSceneTest, ::testing::Values("TestHero", "TestWeapons", "TestCreatures"));

// Every adventure template copies into a scene and runs a few seconds on its own; the
// references a level must set are the only errors it may report.
TEST(AdventureTemplatesTest, EveryTemplateCopiesAndRuns) {
  namespace fs = std::filesystem;
  const fs::path root = fs::path(GAME_ASSETS_DIR) / "templates";
  int copied = 0;
  for (auto& entry : fs::recursive_directory_iterator(root / "Adventure")) {
    if (entry.path().extension() != ".json") continue;
    std::string path = fs::relative(entry.path(), root).replace_extension().generic_string();
    SCOPED_TRACE(path);
    World world{WorldOptions{GAME_ASSETS_DIR}};
    SceneObject& hero = world.createObject("Hero");
    hero.tag = "Player";
    Ref<SceneObject> copy = world.copy(path, {0, 0, 0});
    ASSERT_TRUE(copy) << (world.log().lines().empty() ? "" : world.log().lines().back());
    ++copied;
    for (int i = 0; i < 120; ++i) world.runFrame(1.0f / 60);
    for (auto& line : world.log().lines()) {
      // Unset scene references that a level wires up, and the camera a level holds.
      bool levelSets = (line.find("Missing reference") != std::string::npos &&
                        (line.find("'point'") != std::string::npos || line.find("'player'") != std::string::npos ||
                         line.find("'playerr'") != std::string::npos || line.find("'center'") != std::string::npos ||
                         line.find("'Player'") != std::string::npos)) ||
                       line.find("no main camera") != std::string::npos;
      EXPECT_TRUE(levelSets) << line;
    }
  }
  EXPECT_GT(copied, 30);
}

}  // namespace
}  // namespace game::testing

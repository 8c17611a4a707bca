// The menu's buttons: each loads its scene of the list at the end of the frame, and the
// objects kept across loads stay.
#include <gtest/gtest.h>

#include "engine.h"
#include "scenes/main.h"
#include "support/temp_assets.h"

using namespace engine;
using testing_support::TempAssets;

namespace {

// Both fields point at string literals: button is the method name handed to reflect::invoke, scene
// the name the world must report after the switch.
struct MenuCase {
  const char* button;
  const char* scene;
};

class MenuButtons : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuButtons, LoadTheirSceneByNumber) {
  TempAssets dir;
  dir.write("scenes/list.json", R"(["Menu", "Lobby", "Level1", "Level2", "GameScene"])");
  // Each scene gets one object named "In" plus the scene's name, so finding InLobby later proves
  // that the scene's objects arrived and not just that the name changed.
  for (const char* n : {"Menu", "Lobby", "Level1", "Level2", "GameScene"})
    dir.write(std::string("scenes/") + n + ".json",
              std::string(R"({"objects": [{"name": "In)") + n + R"(", "components": [{"type": "main"}]}]})");
  World w(WorldOptions{.assetsDir = dir.root()});
  w.loadScene("GameScene");
  w.runFrame(0.1f);
  SceneObject& kept = w.createObject("Kept");
  w.keepAcrossLoads(kept);

  auto* menu = w.find("InGameScene")->get<game::main>();
  reflect::invoke(*menu, GetParam().button, json::array());
  EXPECT_EQ(w.sceneName(), "GameScene") << "the switch waits for the end of the frame";
  w.runFrame(0.1f);
  EXPECT_EQ(w.sceneName(), GetParam().scene);
  EXPECT_NE(w.find(std::string("In") + GetParam().scene), nullptr);
  EXPECT_EQ(w.find("InGameScene"), nullptr);
  EXPECT_NE(w.find("Kept"), nullptr);
}

// The digits in the method names are not list positions: Next expects Level1 at index 2, while
// Next2 expects Lobby at index 1. The lambda turns the button into the test's suffix, so button
// names must stay unique.
INSTANTIATE_TEST_SUITE_P(Menu, MenuButtons,
                         ::testing::Values(MenuCase{"Next0", "Menu"}, MenuCase{"Next", "Level1"},
                                           MenuCase{"Next2", "Lobby"}, MenuCase{"Next3", "Level2"}),
                         [](const auto& info) { return std::string(info.param.button); });

}  // namespace

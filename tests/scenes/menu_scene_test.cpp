// The game's menu scene, tapped as a player would: each button reaches its scene, and
// the first level goes through the loading screen.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine.h"
#include "input/input.h"
#include "render/screen.h"
#include "support/temp_assets.h"
#include "ui/pointer.h"
#include "ui/widgets.h"

using namespace engine;
using testing_support::TempAssets;

namespace {

// Runs on a temporary copy of the game's assets, so the tap positions depend on the layout of the
// real Menu scene at 1280x720.
class MenuScene : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // The copy must come before the writes below: with overwrite_existing, a later copy would put
    // the game's own level files back over them.
    fs::copy(GAME_ASSETS_DIR, dir.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Stand-ins for the levels and the lobby: only which one is reached matters here.
    std::string big = R"({"objects": [)";
    for (int i = 0; i < 300; ++i) big += std::string(i ? "," : "") + R"({"name": "Tile)" + std::to_string(i) + "\"}";
    dir.write("scenes/Level1.json", big + "]}");
    dir.write("scenes/Level2.json", R"({"objects": [{"name": "Level2"}]})");
    dir.write("scenes/Lobby.json", R"({"objects": [{"name": "Lobby"}]})");
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    w.loadScene(0);
    w.runFrame(dt);
    ASSERT_EQ(w.sceneName(), "Menu");
  }
  // Press and release both come before one frame, and the tests read the scene's name right after
  // it, so the click and the switch must fit in that frame.
  void tap(float x, float y) {
    input(w).pointerDown({x, y});
    input(w).pointerUp({x, y});
    w.runFrame(dt);
  }
  static constexpr float dt = 1 / 60.0f;
  TempAssets dir;
  // Declared after dir because its initializer calls dir.root(); the world is also destroyed
  // first, while its folder still exists.
  World w{WorldOptions{.assetsDir = dir.root(), .lockstepLoads = true}};
};

TEST_F(MenuScene, BattleButtonOpensTheLobby) {
  tap(640, 290);
  EXPECT_EQ(w.sceneName(), "Lobby");
}

TEST_F(MenuScene, SecondLevelButtonLoadsAtOnce) {
  tap(640, 480);
  EXPECT_EQ(w.sceneName(), "Level2");
}

TEST_F(MenuScene, ExitQuits) {
  tap(640, 575);
  EXPECT_TRUE(screen(w).quitRequested());
  EXPECT_EQ(w.sceneName(), "Menu");
}

TEST_F(MenuScene, FirstLevelGoesThroughTheLoadingScreenAndItsBar) {
  SceneObject* loading = w.find("Canvas/LoadingScreen");
  ASSERT_NE(loading, nullptr);
  EXPECT_FALSE(loading->activeSelf());
  Ref<Slider> bar(w.find("Canvas/LoadingScreen/Slider")->get<Slider>());
  tap(640, 385);
  ASSERT_TRUE(loading->activeSelf());
  float last = -1;
  int frames = 0;
  // The Ref turns false when the old scene takes the slider with it, which ends the loop; the cap
  // of 40 frames stops a load that does not finish. Since last starts at -1, a first value of 0
  // passes.
  while (bar && frames++ < 40) {
    EXPECT_GE(bar->value, last);
    last = bar->value;
    w.runFrame(dt);
  }
  EXPECT_EQ(w.sceneName(), "Level1");
  EXPECT_GT(last, 0.75f) << "the bar was nearly full before the switch";
  EXPECT_NE(w.find("Tile299"), nullptr);
}

}  // namespace

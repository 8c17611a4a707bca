// The menu's buttons, the loading screen and the orientation setter.
#include <gtest/gtest.h>

#include "engine.h"
#include "render/screen.h"
#include "scenes/OrientationSetter.h"
#include "scenes/loading.h"
#include "scenes/main.h"
#include "support/temp_assets.h"
#include "ui/widgets.h"

using namespace engine;
using testing_support::TempAssets;

namespace {

struct MenuCase {
  const char* button;
  const char* scene;
};

// The suite is instantiated below with one case per button, so a new button needs a new MenuCase
// there and its scene in the list written by the test.
class MenuButtons : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuButtons, LoadTheirSceneByNumberAtTheEndOfTheFrame) {
  TempAssets dir;
  dir.write("scenes/list.json", R"(["Menu", "Lobby", "Level1", "Level2", "GameScene"])");
  for (const char* n : {"Menu", "Lobby", "Level1", "Level2", "GameScene"})
    dir.write(std::string("scenes/") + n + ".json",
              std::string(R"({"objects": [{"name": "In)") + n + R"(", "components": [{"type": "main"}]}]})");
  World w(WorldOptions{.assetsDir = dir.root()});
  w.loadScene("GameScene");
  w.runFrame(0.1f);
  SceneObject& kept = w.createObject("Kept");
  w.keepAcrossLoads(kept);

  auto* menu = w.find("InGameScene")->get<game::main>();
  // The method is looked up by its name and called with an empty argument array. The scene's name
  // is checked before and after the next frame to show that the call itself switches nothing.
  reflect::invoke(*menu, GetParam().button, json::array());
  EXPECT_EQ(w.sceneName(), "GameScene");
  w.runFrame(0.1f);
  EXPECT_EQ(w.sceneName(), GetParam().scene);
  EXPECT_NE(w.find(std::string("In") + GetParam().scene), nullptr);
  EXPECT_EQ(w.find("InGameScene"), nullptr);
  EXPECT_NE(w.find("Kept"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Menu, MenuButtons,
                         ::testing::Values(MenuCase{"Next0", "Menu"}, MenuCase{"Next", "Level1"},
                                           MenuCase{"Next2", "Lobby"}, MenuCase{"Next3", "Level2"}),
                         [](const auto& info) { return std::string(info.param.button); });

TEST(Menu, ExitAsksTheScreenToQuit) {
  World w;
  auto& menu = w.createObject("Menu").add<game::main>();
  EXPECT_FALSE(screen(w).quitRequested());
  // Called directly and checked without running a frame: the request is visible on the screen as
  // soon as the method returns.
  menu.OnClick_Exit();
  EXPECT_TRUE(screen(w).quitRequested());
}

// A menu with a loading screen, and a big scene to load in lockstep: one tenth of the
// file per frame.
class LoadingScreen : public ::testing::Test {
 protected:
  // Writes both scenes before anything reads them, then puts the menu in with replaceScene, so
  // that the first load the world performs is the one Load() starts. The "@slider" and "@screen"
  // values refer to the ids of objects further down in the same JSON.
  void SetUp() override {
    std::string big = R"({"objects": [)";
    // The comma goes before every object but the first, which keeps the array valid JSON. The
    // names run from O0 to O199, and finding the last one shows that the whole file was read.
    for (int i = 0; i < 200; ++i) big += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
    dir.write("scenes/Big.json", big + "]}");
    dir.write("scenes/Menu.json", R"({"objects": [
      {"id": "menu", "name": "Menu", "components": [
        {"type": "loading", "loadLevel": "Big", "slider": "@slider", "loadingScreen": "@screen"}]},
      {"id": "screen", "name": "Screen", "active": false, "children": [
        {"id": "slider", "name": "Slider", "components": [{"type": "Slider"}]}]}]})");
    w.replaceScene(parseScene(readJsonFile(dir.root() + "/scenes/Menu.json", "Menu.json"), "Menu.json", "Menu"));
    w.runFrame(1 / 60.0f);
    menu = w.find("Menu")->get<game::loading>();
    // Held as a Ref because the slider dies with the menu scene while the test still looks at it.
    // menu is a plain pointer and must not be used after the switch.
    slider = w.find("Screen/Slider")->get<Slider>();
  }
  TempAssets dir;
  World w{WorldOptions{.assetsDir = dir.root(), .lockstepLoads = true}};
  game::loading* menu = nullptr;
  Ref<Slider> slider;
};

TEST_F(LoadingScreen, ShowsTheLoadsProgressOverNineTenthsUntilTheNewSceneReplacesIt) {
  EXPECT_FALSE(w.find("Screen")->activeSelf());
  // A value other than 0 is set first, so that the 0 expected after Load() shows that the bar was
  // really written.
  slider->value = 0.7f;
  menu->Load();
  EXPECT_TRUE(w.find("Screen")->activeSelf());
  EXPECT_FLOAT_EQ(slider->value, 0) << "the first update is in the frame that starts the load";
  std::vector<float> shown;
  // The slider is tested again after runFrame because that frame may have replaced the scene;
  // without the second test the last pass would read a destroyed slider.
  for (int i = 0; i < 30 && slider; ++i) {
    w.runFrame(1 / 60.0f);
    if (slider) shown.push_back(slider->value);
  }
  EXPECT_EQ(w.sceneName(), "Big");
  EXPECT_NE(w.find("O199"), nullptr);
  EXPECT_EQ(w.find("Screen"), nullptr) << "the loading screen goes with the old scene";
  // The file is read a tenth at the end of each frame; the bar shows what was read by
  // its frame's routine step, over 0.9.
  ASSERT_EQ(shown.size(), 8u);
  // Sample 0 is 0, sample 1 is 0.1 / 0.9 = 0.111 and sample 7 is 0.7 / 0.9 = 0.778. The ninth
  // frame replaces the scene, so its value is gone before it can be recorded and eight samples
  // remain.
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_NEAR(shown[i], 0.1f * i / 0.9f, 1e-5) << i;
}

TEST_F(LoadingScreen, NameOutsideTheScenesIsRefusedAndTheMenuStays) {
  // The name has dots and a slash, so it is refused with a log line instead of being read as a
  // path. Reading the slider at the end also relies on the menu scene still being there.
  menu->loadLevel = "../secrets";
  menu->Load();
  w.runFrame(1 / 60.0f);
  EXPECT_EQ(w.sceneName(), "Menu");
  EXPECT_TRUE(w.log().contains("is not a plain name"));
  EXPECT_FLOAT_EQ(slider->value, 0);
}

// changes is the full expected record of calls on the screen, compared as a whole, so a missing,
// extra or reordered entry fails the case.
struct OrientationCase {
  int value;
  std::vector<std::string> changes;
};

class Orientation : public ::testing::TestWithParam<OrientationCase> {};

TEST_P(Orientation, SetsTheScreenInOrderOnceAndRemovesItself) {
  World w;
  SceneObject& o = w.createObject("Setter");
  o.add<game::OrientationSetter>().ScreenOrientation = static_cast<game::OrientationSetter::Orientation>(GetParam().value);
  // The component removes its whole object, so the reference o is dead after the first frame; the
  // Ref can still be asked.
  Ref<SceneObject> setter(o);
  w.runFrame(0.1f);
  EXPECT_EQ(screen(w).changes(), GetParam().changes);
  EXPECT_FALSE(setter);
  // A second frame must add nothing to the record, which shows that the setter acted once.
  w.runFrame(0.1f);
  EXPECT_EQ(screen(w).changes().size(), GetParam().changes.size());
}

// Values 1 and 3 first force one orientation and then go to Automatic with the other pair of
// directions switched off; 2 and 4 force it and stop there. Value 0 goes straight to Automatic
// with all four directions allowed, and 7 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Setter, Orientation,
    ::testing::Values(
        OrientationCase{0,
                        {"orientation Automatic", "allowPortraitUpsideDown true", "allowPortrait true",
                         "allowLandscapeRight true", "allowLandscapeLeft true"}},
        OrientationCase{1,
                        {"orientation Portrait", "orientation Automatic", "allowPortraitUpsideDown true",
                         "allowPortrait true", "allowLandscapeRight false", "allowLandscapeLeft false"}},
        OrientationCase{2, {"orientation Portrait"}},
        OrientationCase{3,
                        {"orientation LandscapeLeft", "orientation Automatic", "allowPortraitUpsideDown false",
                         "allowPortrait false", "allowLandscapeRight true", "allowLandscapeLeft true"}},
        OrientationCase{4, {"orientation LandscapeLeft"}}, OrientationCase{7, {}}),
    [](const auto& info) { return "Value" + std::to_string(info.param.value); });

TEST(Orientation, SceneFilesNameTheValues) {
  World w;
  w.replaceScene(parseScene(json::parse(R"({"objects": [{"name": "S", "components": [
      {"type": "OrientationSetter", "ScreenOrientation": "LandscapeFixed"}]}]})"),
                            "S.json", "S"));
  // Read before any frame runs, because the setter removes its object in its first frame and find
  // would then have nothing to return.
  EXPECT_EQ(w.find("S")->get<game::OrientationSetter>()->ScreenOrientation,
            game::OrientationSetter::Orientation::LandscapeFixed);
}

}  // namespace

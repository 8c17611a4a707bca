// Cameras, the screen's settings, rich text, and an off-screen picture of a scene.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <filesystem>

#include "engine.h"
#include "draw/drawer.h"
#include "render/rich_text.h"
#include "ui/ui.h"

using namespace engine;

namespace {

TEST(Cameras, TurnScreenPointsIntoScenePointsAndBack) {
  World w;
  screen(w).setSize(800, 600);
  auto& o = w.createObject("Cam");
  o.transform.localPosition = {10, -2, -10};
  auto& cam = o.add<Camera>();
  // The size is half the view's height in units: 600 / (2 * 3) = 100.
  cam.orthographicSize = 3;  // 100 pixels per unit
  EXPECT_EQ(cam.screenToWorld({400, 300}), (Vec3{10, -2, 0}));
  // 100 pixels right of the centre adds one unit to x (10 + 1), and 100 pixels above it adds one
  // to y (-2 + 1).
  EXPECT_EQ(cam.screenToWorld({500, 200}), (Vec3{11, -1, 0}));  // screen y runs down
  // The point's z of 5 must not shift the result, as the view is orthographic.
  Vec2 back = cam.worldToScreen({11, -1, 5});
  EXPECT_FLOAT_EQ(back.x, 500);
  EXPECT_FLOAT_EQ(back.y, 200);
  EXPECT_FLOAT_EQ(cam.depth(), -10);
}

TEST(Cameras, TheMainCameraIsTheOneTaggedSoElseTheFirst) {
  World w;
  EXPECT_EQ(Camera::main(w), nullptr);
  auto& a = w.createObject("A").add<Camera>();
  auto& b = w.createObject("B").add<Camera>();
  EXPECT_EQ(Camera::main(w), &a);
  // The first camera was created earlier, so only the tag can put the second one ahead.
  b.object().tag = "MainCamera";
  EXPECT_EQ(Camera::main(w), &b);
  // The tag stays on, yet a camera on an inactive object is passed over and the choice falls back
  // to the first.
  b.object().setActive(false);
  EXPECT_EQ(Camera::main(w), &a);
}

TEST(Screen, OrientationTurnsTheScreenAndSettingsAreKeptInOrder) {
  World w;
  auto& s = screen(w);
  s.setSize(1280, 720);
  s.setOrientation(Orientation::Portrait);
  EXPECT_EQ(s.width(), 720);
  EXPECT_EQ(s.height(), 1280);
  s.setOrientation(Orientation::Automatic);  // does not turn it
  EXPECT_EQ(s.width(), 720);
  s.setAllowPortraitUpsideDown(false);
  s.setAllowLandscapeLeft(false);
  EXPECT_FALSE(s.allowPortraitUpsideDown());
  EXPECT_TRUE(s.allowPortrait());
  // Entries follow call order. The automatic orientation is listed although it turned nothing,
  // while setSize leaves no entry.
  EXPECT_EQ(s.changes(), (std::vector<std::string>{"orientation Portrait", "orientation Automatic",
                                                   "allowPortraitUpsideDown false", "allowLandscapeLeft false"}));
  EXPECT_FALSE(s.quitRequested());
  s.quit();
  EXPECT_TRUE(s.quitRequested());
}

TEST(RichText, StylesKnownTagsAndLeavesOthersAsTyped) {
  Color base{0, 0, 0, 1};
  // Known tags vanish and each styled stretch becomes a run. The closing b at the end has no open
  // partner, so it stays as text and joins the unknown x tag in one fifth run.
  auto runs = parseRichText("a<b>b</b><color=#ff0000>c</color><size=40>d</size><x>e</b>", base, 20, true);
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0], (TextRun{"a", base, 20, false, false}));
  EXPECT_EQ(runs[1], (TextRun{"b", base, 20, true, false}));
  EXPECT_EQ(runs[2], (TextRun{"c", Color{1, 0, 0, 1}, 20, false, false}));
  EXPECT_EQ(runs[3], (TextRun{"d", base, 40, false, false}));
  EXPECT_EQ(runs[4].text, "<x>e</b>");
  // Plain labels show tags as they are; an unclosed tag is still text.
  EXPECT_EQ(parseRichText("<b>x", base, 20, false)[0].text, "<b>x");
  // A colour that is not valid hex makes the whole tag plain text.
  EXPECT_EQ(parseRichText("<color=#zz0000>x", base, 20, true)[0].text, "<color=#zz0000>x");
  EXPECT_EQ(parseRichText("1 < 2", base, 20, true)[0].text, "1 < 2");
}

// Reads one pixel of a PNG as 0xRRGGBB.
Uint32 pixelAt(const std::string& file, int x, int y) {
  SDL_Surface* s = IMG_Load(file.c_str());
  // Pixels are masked to 24 bits below, so this value can't be mistaken for a colour.
  if (!s) return 0xFFFFFFFF;
  // Converting to one 32-bit layout lets the read below work whatever format the PNG loaded as.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(s);
  // The pitch is a row's length in bytes, padding included, so dividing by 4 gives the step in
  // pixels. The mask drops alpha.
  Uint32 p = static_cast<Uint32*>(c->pixels)[y * (c->pitch / 4) + x] & 0xFFFFFF;
  SDL_FreeSurface(c);
  return p;
}

TEST(Screenshot, DrawsTheSceneAndItsCanvasesOffScreen) {
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  screen(w).setSize(320, 240);
  auto& camObj = w.createObject("Cam");
  camObj.tag = "MainCamera";
  auto& cam = camObj.add<Camera>();
  cam.orthographicSize = 1.2f;  // 100 pixels per unit
  cam.background = {0, 0, 1, 1};
  // A red square of one unit at scene (-1, 0): centred on screen (60, 120).
  auto& sq = w.createObject("Square");
  sq.transform.localPosition = {-1, 0, 0};
  auto& d = sq.add<SpriteDrawer>();
  d.tint = {1, 0, 0, 1};
  d.size = {1, 1};
  // A green bar in the lower right corner of a screen canvas, half filled.
  auto& canvas = w.createObject("Canvas");
  // With the reference equal to the screen's size, one canvas unit is one pixel.
  canvas.add<Canvas>().referenceResolution = {320, 240};
  auto& bar = w.createObject("Bar", &canvas);
  auto& rt = bar.add<RectTransform>();
  // Anchors and pivot share the lower right corner, so the bar covers x 220 to 320 and, with
  // screen y running down, y 200 to 240.
  rt.anchorMin = rt.anchorMax = {1, 0};
  rt.pivot = {1, 0};
  rt.sizeDelta = {100, 40};
  auto& img = bar.add<Image>();
  img.color = {0, 1, 0, 1};
  img.fillMethod = FillMethod::Horizontal;
  // Half of 100 pixels is filled, x 220 to 270, so the samples at 230 and 300 fall on either side
  // of the edge.
  img.setFillAmount(0.5f);

  std::string file = (std::filesystem::temp_directory_path() / "ui_screenshot_test.png").string();
  std::string err;
  ASSERT_TRUE(screenshot(w, file, &err)) << err;
  EXPECT_EQ(pixelAt(file, 60, 120), 0xFF0000u);   // the sprite
  // This point is clear of both shapes: the square ends at x 110 and the bar starts at x 220.
  EXPECT_EQ(pixelAt(file, 160, 20), 0x0000FFu);   // the camera's background
  // The bar spans x 220 to 320; filled from the left, its right half shows the scene.
  EXPECT_EQ(pixelAt(file, 230, 220), 0x00FF00u);
  EXPECT_EQ(pixelAt(file, 300, 220), 0x0000FFu);
  std::filesystem::remove(file);
  EXPECT_EQ(w.findFacility<Drawer>(), nullptr) << "frames still draw nothing";
}

}  // namespace

namespace {

TEST(Screenshot, TheDemoSceneLoadsAndEveryImageItNamesIsFound) {
  World w(WorldOptions{.assetsDir = GAME_ASSETS_DIR});
  std::string path = w.assets().scenePath("Demo");
  w.replaceScene(parseScene(readJsonFile(path, "scenes/Demo.json"), "scenes/Demo.json", "Demo"));
  std::string file = (std::filesystem::temp_directory_path() / "ui_demo_test.png").string();
  std::string err;
  ASSERT_TRUE(screenshot(w, file, &err)) << err;
  std::filesystem::remove(file);
  // Checked after the screenshot so that messages logged while drawing count too. The streamed
  // front() is evaluated only when the check fails, so it never runs on an empty log.
  EXPECT_TRUE(w.log().lines().empty()) << w.log().lines().front();
}

}  // namespace

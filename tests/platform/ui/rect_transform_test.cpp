// Rectangles: their size from anchors and sizeDelta, and screen points (and drags)
// turned into their local space, whose origin is the pivot.
#include <gtest/gtest.h>

#include "engine.h"
#include "ui/ui.h"

using namespace engine;

namespace {

// Converts every drag on its own rectangle, as the battle joystick does.
struct UiDragProbe : Behaviour, PointerHandler {
  std::vector<Vec2> seen;
  void convert(PointerEvent& e) {
    Vec2 p;
    if (get<RectTransform>()->screenPointToLocal(e.position, e.pressCamera, p)) seen.push_back(p);
  }
  void onPointerDown(PointerEvent& e) override { convert(e); }
  void onDrag(PointerEvent& e) override { convert(e); }
};
REFLECT(UiDragProbe) {}

struct Rects : ::testing::Test {
  World w;
  SceneObject* canvas = nullptr;
  void SetUp() override {
    installPointerInput(w);
    screen(w).setSize(1280, 720);
    auto& cam = w.createObject("Main Camera");
    cam.tag = "MainCamera";
    cam.add<Camera>().orthographicSize = 3.6f;
    canvas = &w.createObject("Canvas");
    canvas->add<Canvas>();  // reference 1280 x 720: one pixel per unit
  }
  RectTransform& rect(SceneObject& parent, Vec2 anchor, Vec2 pivot, Vec2 size, Vec2 at) {
    auto& o = w.createObject("R", &parent);
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.pivot = pivot;
    rt.sizeDelta = size;
    rt.anchoredPosition = at;
    o.add<Image>();
    return rt;
  }
};

TEST_F(Rects, ADragIsConvertedIntoTheRectanglesLocalSpaceForPivotsZeroAndOne) {
  // A 200 x 200 background whose pivot sits at canvas (300, 300), screen (300, 420).
  struct Case {
    Vec2 pivot;
    Vec2 screenPoint;
    Vec2 local;
  } cases[] = {
      {{0, 0}, {450, 320}, {150, 100}},    // pivot 0: local runs from 0 to the size
      {{0, 0}, {500, 220}, {200, 200}},    // the far corner
      {{1, 0}, {200, 320}, {-100, 100}},   // pivot 1 on x: from minus the size to 0
      {{1, 1}, {200, 520}, {-100, -100}},  // the centre of a pivot (1, 1) rectangle
      {{0, 1}, {350, 470}, {50, -50}},
  };
  for (auto& c : cases) {
    auto& rt = rect(*canvas, {0, 0}, c.pivot, {200, 200}, {300, 300});
    auto& probe = rt.object().add<UiDragProbe>();
    Vec2 inside{300 + (0.5f - c.pivot.x) * 200, 420 - (0.5f - c.pivot.y) * 200};
    auto& in = input(w);
    in.pointerDown(inside);
    w.runFrame(0.02f);
    in.pointerMove(c.screenPoint);
    w.runFrame(0.02f);
    in.pointerUp(c.screenPoint);
    w.runFrame(0.02f);
    ASSERT_EQ(probe.seen.size(), 2u);
    // The press, at the rectangle's centre.
    EXPECT_NEAR(probe.seen[0].x, (0.5f - c.pivot.x) * 200, 1e-3);
    EXPECT_NEAR(probe.seen[0].y, (0.5f - c.pivot.y) * 200, 1e-3);
    EXPECT_NEAR(probe.seen[1].x, c.local.x, 1e-3) << c.pivot.x << "," << c.pivot.y;
    EXPECT_NEAR(probe.seen[1].y, c.local.y, 1e-3) << c.pivot.x << "," << c.pivot.y;
    // The rect itself: from -pivot * size.
    EXPECT_EQ(rt.rect(), (Rect{-c.pivot.x * 200, -c.pivot.y * 200, 200, 200}));
    w.destroy(rt.object());
    w.runFrame(0.02f);
  }
}

TEST_F(Rects, TheCanvasScalesWithTheScreenAndAnchorsStretchWithTheParent) {
  screen(w).setSize(640, 360);  // half the reference: half a pixel per canvas unit
  EXPECT_FLOAT_EQ(canvas->get<Canvas>()->scaleFactor(), 0.5f);
  auto& panel = rect(*canvas, {0, 0}, {0.5f, 0.5f}, {0, 0}, {0, 0});
  panel.anchorMax = {1, 1};
  panel.sizeDelta = {-40, -20};
  EXPECT_EQ(panel.rect().size(), (Vec2{1240, 700}));
  // The screen's centre is the panel's pivot.
  Vec2 p;
  ASSERT_TRUE(panel.screenPointToLocal({320, 180}, nullptr, p));
  EXPECT_NEAR(p.x, 0, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-3);
  ASSERT_TRUE(panel.screenPointToLocal({330, 170}, nullptr, p));
  EXPECT_NEAR(p.x, 20, 1e-3);
  EXPECT_NEAR(p.y, 20, 1e-3);
}

TEST_F(Rects, ACanvasInTheSceneNeedsItsCameraAndAnOrphanRectangleCannotConvert) {
  // A bar above a fighter at scene (1, 1), scaled to one scene unit per 100 canvas units.
  auto& bar = w.createObject("Bar");
  bar.transform.localPosition = {1, 1, 0};
  bar.transform.localScale = {0.01f, 0.01f, 1};
  bar.add<Canvas>().space = CanvasSpace::Scene;
  bar.add<RectTransform>().sizeDelta = {100, 20};
  auto& fill = rect(bar, {0, 0.5f}, {0, 0.5f}, {100, 20}, {0, 0});
  Camera* cam = Camera::main(w);
  Vec2 p;
  // Scene (1, 1) is screen (740, 260); the fill's pivot is the bar's left edge, at x 0.5.
  ASSERT_TRUE(fill.screenPointToLocal({740, 260}, cam, p));
  EXPECT_NEAR(p.x, 50, 1e-2);
  EXPECT_NEAR(p.y, 0, 1e-2);
  EXPECT_FALSE(fill.screenPointToLocal({740, 260}, nullptr, p));

  auto& loose = w.createObject("Loose").add<RectTransform>();
  EXPECT_FALSE(loose.screenPointToLocal({0, 0}, cam, p));
}

TEST_F(Rects, AZeroScaleCannotConvert) {
  auto& rt = rect(*canvas, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 100}, {0, 0});
  rt.object().transform.localScale = {0, 1, 1};
  Vec2 p;
  EXPECT_FALSE(rt.screenPointToLocal({640, 360}, nullptr, p));
}

}  // namespace

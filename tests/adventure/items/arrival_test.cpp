// What answers a gated object's arrival: the notice, the sound once, and the arrow at
// the screen's edge that points toward the object while it is out of view.
#include <gtest/gtest.h>

#include "adventure/items/Arrival.h"
#include "audio/sound_source.h"
#include "engine.h"
#include "render/camera.h"
#include "render/screen.h"
#include "scenes/Notice.h"
#include "ui/canvas.h"
#include "ui/rect_transform.h"
#include "ui/widgets.h"

using namespace engine;
using namespace game;

namespace {

class ArrivalTest : public ::testing::Test {
 protected:
  ArrivalTest() {
    auto& cam = w.createObject("Camera");
    cam.transform.setPosition({0, 0, -10});
    cam.add<Camera>().orthographicSize = 5;  // 1280 x 720: 72 pixels a unit

    auto& overlay = w.createObject("Overlay");
    overlay.add<Canvas>();
    auto& panel = w.createObject("Panel", &overlay);
    auto& label = w.createObject("Text", &panel).add<Text>();
    notice = &overlay.add<Notice>();
    notice->panel = Ref<SceneObject>(panel);
    notice->label = Ref<Text>(label);

    auto& area = w.createObject("Way", &overlay);
    auto& art = area.add<RectTransform>();
    art.anchorMin = {0, 0};
    art.anchorMax = {1, 1};
    art.sizeDelta = {0, 0};
    auto& arrowObject = w.createObject("Arrow", &area);
    arrowObject.add<RectTransform>().sizeDelta = {76, 76};
    arrow = &arrowObject.add<Image>();

    gated.transform.setPosition({0, -40, 0});
    arrival = &gated.add<Arrival>();
    arrival->message = "A portal opened!";
    arrival->sound = Ref<SoundSource>(w.createObject("Sound", &gated).add<SoundSource>());
    arrival->arrow = Ref<Image>(*arrow);
    arrival->arrowImage = "sprites/items/pointer";
    w.runFrame(kDt);
  }
  int sounds() { return w.facility<Audio>().recording()->count("Gated/Sound"); }
  bool arrowShown() const { return arrow->object().activeSelf(); }
  Vec2 arrowAt() const { return arrow->object().get<RectTransform>()->anchoredPosition; }

  static constexpr float kDt = 0.02f;
  World w;
  SceneObject& gated = w.createObject("Gated");
  Notice* notice = nullptr;
  Image* arrow = nullptr;
  Arrival* arrival = nullptr;
};

TEST_F(ArrivalTest, WaitingOutOfSightIsSilent) {
  for (int i = 0; i < 30; ++i) w.runFrame(kDt);
  EXPECT_FALSE(arrival->arrived());
  EXPECT_FALSE(notice->showing());
  EXPECT_EQ(sounds(), 0);
  EXPECT_FALSE(arrowShown());
}

// Gates set the place outright on every frame once open: heard and told once.
TEST_F(ArrivalTest, TheMoveIsToldAndHeardOnce) {
  for (int i = 0; i < 30; ++i) {
    gated.transform.setPosition({2, 1, 0});
    w.runFrame(kDt);
  }
  EXPECT_TRUE(arrival->arrived());
  EXPECT_TRUE(notice->showing());
  EXPECT_EQ(sounds(), 1);
  EXPECT_FALSE(arrowShown());  // in view: nothing to point at
}

// Off the screen in each direction, the arrow takes that direction's image and stays
// inside the screen on that side.
TEST_F(ArrivalTest, TheArrowPointsTowardTheObjectFromTheEdge) {
  struct Case {
    Vec3 at;
    const char* image;
    int sx, sy;  // the side of the screen's middle the arrow must be on (0: either)
  } cases[] = {
      {{40, 0, 0}, "sprites/items/pointer_0.svg", 1, 0},   {{30, 30, 0}, "sprites/items/pointer_1.svg", 1, 1},
      {{0, 40, 0}, "sprites/items/pointer_2.svg", 0, 1},   {{-30, 30, 0}, "sprites/items/pointer_3.svg", -1, 1},
      {{-40, 0, 0}, "sprites/items/pointer_4.svg", -1, 0}, {{-30, -30, 0}, "sprites/items/pointer_5.svg", -1, -1},
      {{0, -20, 0}, "sprites/items/pointer_6.svg", 0, -1}, {{30, -30, 0}, "sprites/items/pointer_7.svg", 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    gated.transform.setPosition(c.at);
    w.runFrame(kDt);
    ASSERT_TRUE(arrowShown());
    EXPECT_EQ(arrow->sprite, c.image);
    Vec2 p = arrowAt();
    EXPECT_LE(std::abs(p.x), 640 - 38);
    EXPECT_LE(std::abs(p.y), 360 - 38);
    if (c.sx) {
      EXPECT_GT(p.x * c.sx, 300);
    }
    if (c.sy) {
      EXPECT_GT(p.y * c.sy, 200);
    }
  }
}

// Once the object has been in view for a moment the arrow is done, also when the
// player walks away again; a glimpse is not enough.
TEST_F(ArrivalTest, TheArrowGoesOnceTheObjectHasBeenSeen) {
  gated.transform.setPosition({40, 0, 0});
  w.runFrame(kDt);
  ASSERT_TRUE(arrowShown());
  gated.transform.setPosition({1, 0, 0});
  for (int i = 0; i < 10; ++i) w.runFrame(kDt);
  EXPECT_FALSE(arrowShown());
  gated.transform.setPosition({40, 0, 0});
  w.runFrame(kDt);
  EXPECT_TRUE(arrowShown());
  gated.transform.setPosition({1, 0, 0});
  for (int i = 0; i < 60; ++i) w.runFrame(kDt);
  EXPECT_FALSE(arrival->pointing());
  gated.transform.setPosition({40, 0, 0});
  w.runFrame(kDt);
  EXPECT_FALSE(arrowShown());
}

}  // namespace

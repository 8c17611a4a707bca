/*
 * Checks the on-screen stick in three layers: the arithmetic that turns a touch point into a
 * direction, the component driven by real pointer events, and the facade that game code reads. The
 * first layer calls a static function and needs no world. The other two load a scene with two
 * sticks, push one pointer event per frame, and read back the world's move direction and the
 * knob's place. That direction belongs to the world, so both sticks write to the same value.
 */
#include "battle/match/VirtualJoystick.h"

#include <gtest/gtest.h>

#include "battle/match/InputManager.h"
#include "battle/support/match_scene.h"
#include "input/input.h"
#include "ui/rect_transform.h"

namespace {
using engine::Vec2;

// The touch point is measured from the pivot, so adding pivot times size gives the distance from
// the lower left corner; that is scaled to -1..1 per axis. For pivot 1 and local x -50 in a 200
// wide stick: (-50 + 200) / 200 = 0.75, and 0.75 * 2 - 1 = 0.5. The knob moves a third of the size
// per unit, here 0.5 * 200 / 3 = 33.3333.
TEST(VirtualJoystickDrag, MapsTheRectangleOntoMinusOneToOne) {
  struct Case {
    Vec2 pivot, local;
    float x, z, knobX, knobY;
  } cases[] = {
      {{0, 0}, {150, 100}, 0.5f, 0, 33.3333f, 0},
      {{0, 0}, {200, 200}, 0.70710677f, 0.70710677f, 47.1405f, 47.1405f},  // clamped to length 1
      {{0, 0}, {100, 100}, 0, 0, 0, 0},
      {{0, 0}, {0, 100}, -1, 0, -66.6667f, 0},  // exactly length 1 is left alone
      {{1, 0}, {-100, 100}, 0, 0, 0, 0},
      {{1, 1}, {-200, -200}, -0.70710677f, -0.70710677f, -47.1405f, -47.1405f},
      {{1, 1}, {-50, -100}, 0.5f, 0, 33.3333f, 0},
      {{0, 1}, {300, -100}, 1, 0, 66.6667f, 0},  // outside the rectangle: still length 1
  };
  for (auto c : cases) {
    Vec2 knob;
    auto v = game::VirtualJoystick::DragDirection(c.local, {200, 200}, c.pivot, knob);
    EXPECT_NEAR(v.x, c.x, 1e-4) << c.local.x << "," << c.local.y;
    // Vertical drag comes out in z; y stays zero.
    EXPECT_EQ(v.y, 0);
    EXPECT_NEAR(v.z, c.z, 1e-4) << c.local.x << "," << c.local.y;
    EXPECT_NEAR(knob.x, c.knobX, 1e-3);
    EXPECT_NEAR(knob.y, c.knobY, 1e-3);
  }
}

}  // namespace

// The joystick on a screen canvas of 1280 x 720, fed by the pointer.

namespace {
using namespace battle_test;

struct JoystickOnScreen : ::testing::Test {
  engine::World w;
  void SetUp() override {
    engine::installPointerInput(w);
    auto doc = matchScene(3, {{{"name", "Canvas"},
                               {"components", {{{"type", "Canvas"}, {"referenceResolution", {1280, 720}}}}},
                               {"children",
                                {stick("Left", {0, 0}, {0, 0}, {40, 40}), stick("Right", {1, 1}, {1, 1}, {-40, -40})}}}});
    load(w, doc);
    w.runFrame(0.02f);
  }
  // Anchor and pivot share a corner, so the left stick covers 40 to 240 on both axes and the right
  // one 1040 to 1240 by 480 to 680, y up. The knob ignores the pointer, so a press on top of it
  // still reaches the stick.
  static nlohmann::json stick(const char* name, engine::Vec2 anchor, engine::Vec2 pivot, engine::Vec2 at) {
    return {{"name", name},
            {"components",
             {{{"type", "RectTransform"},
               {"anchorMin", {anchor.x, anchor.y}},
               {"anchorMax", {anchor.x, anchor.y}},
               {"pivot", {pivot.x, pivot.y}},
               {"sizeDelta", {200, 200}},
               {"anchoredPosition", {at.x, at.y}}},
              {{"type", "Image"}},
              {{"type", "VirtualJoystick"}}}},
            {"children",
             {{{"name", "Knob"},
               {"components",
                {{{"type", "RectTransform"}, {"sizeDelta", {80, 80}}}, {{"type", "Image"}, {"receivesPointer", false}}}}}}}};
  }
  engine::Vec3 dir() { return game::VirtualJoystick::joystickMoveDir(w); }
  engine::Vec2 knob(const char* stickName) {
    return w.find(std::string("Canvas/") + stickName + "/Knob")->get<engine::RectTransform>()->anchoredPosition;
  }
  // Screen pixels have y down from the top.
  void frame(engine::PointerAction::Kind k, float x, float yUp) {
    auto& in = engine::input(w);
    engine::Vec2 p{x, 720 - yUp};
    if (k == engine::PointerAction::Down) in.pointerDown(p, true);
    if (k == engine::PointerAction::Move) in.pointerMove(p, true);
    if (k == engine::PointerAction::Up) in.pointerUp(p, true);
    w.runFrame(0.02f);
  }
};

TEST_F(JoystickOnScreen, APressAloneSteersAndTheReleaseCentresTheKnob) {
  frame(engine::PointerAction::Down, 40 + 150, 40 + 100);  // local (150, 100) of the pivot-0 stick
  EXPECT_NEAR(dir().x, 0.5f, 1e-4);
  EXPECT_EQ(dir().y, 0);
  EXPECT_NEAR(dir().z, 0, 1e-4);
  EXPECT_NEAR(knob("Left").x, 33.333f, 1e-2);
  frame(engine::PointerAction::Move, 600, 600);  // far outside: still steering, length 1
  EXPECT_NEAR(dir().length(), 1, 1e-4);
  frame(engine::PointerAction::Up, 600, 600);
  EXPECT_EQ(dir(), engine::Vec3(0, 0, 0));
  EXPECT_EQ(knob("Left"), engine::Vec2(0, 0));
}

TEST_F(JoystickOnScreen, APivotOfOneMapsTheCentreToZero) {
  // This is local (-100, -100) from the stick's upper right corner at (1240, 680), its middle.
  frame(engine::PointerAction::Down, 1280 - 40 - 100, 720 - 40 - 100);
  EXPECT_NEAR(dir().x, 0, 1e-4);
  EXPECT_NEAR(dir().z, 0, 1e-4);
  frame(engine::PointerAction::Move, 1280 - 40 - 50, 720 - 40 - 100);
  EXPECT_NEAR(dir().x, 0.5f, 1e-4);
}

TEST_F(JoystickOnScreen, TheFacadeHidesTheStickUntilTheMatchRunsAndATapAlsoAttacks) {
  auto& gm = *game::GameManager::Instance(w);
  // The right edge at half height, local (200, 100), gives x = 1 even before the match runs; only
  // the facade holds it back.
  frame(engine::PointerAction::Down, 40 + 200, 40 + 100);
  EXPECT_NEAR(dir().x, 1, 1e-4);
  EXPECT_EQ(game::InputManager::Horizontal(w), 0);
  gm.isGame = true;
  EXPECT_EQ(game::InputManager::Horizontal(w), 1);
  frame(engine::PointerAction::Up, 40 + 200, 40 + 100);
  // The middle of the left stick, so the press steers nowhere but still counts as an attack.
  engine::input(w).pointerDown({140, 720 - 140}, true);
  w.runFrame(0.02f);
  EXPECT_TRUE(game::InputManager::Attack(w)) << "the press on the stick is a press on the screen";
  // The pointer is still down and no frame runs in between, so the facade goes quiet because of
  // the match state alone.
  gm.EndGame(game::Winner::FirstPlayer);
  EXPECT_FALSE(game::InputManager::Attack(w));
  EXPECT_EQ(game::InputManager::Vertical(w), 0);
}

}  // namespace

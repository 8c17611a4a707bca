#include "battle/match/VirtualJoystick.h"

#include <gtest/gtest.h>

namespace {
using engine::Vec2;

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
    EXPECT_EQ(v.y, 0);
    EXPECT_NEAR(v.z, c.z, 1e-4) << c.local.x << "," << c.local.y;
    EXPECT_NEAR(knob.x, c.knobX, 1e-3);
    EXPECT_NEAR(knob.y, c.knobY, 1e-3);
  }
}

}  // namespace

#pragma once
// The battle's on-screen joystick: a finger's drag on the background image becomes a
// direction of length at most 1, and the knob (the first child's image) follows it.
#include "engine.h"

namespace game {

// The direction is shared by the whole phone: the last joystick dragged or released
// sets it. x horizontal, y always 0, z vertical.
struct JoystickShared {
  engine::Vec3 joystickMoveDir{0, 0, 0};
};

class VirtualJoystick : public engine::Behaviour {
 public:
  static engine::Vec3& joystickMoveDir(engine::World& world) { return world.shared<JoystickShared>().joystickMoveDir; }

  // One drag step on a rectangle of this size and pivot, for a point in its local
  // space: the direction, and the knob's anchored position in knob.
  static engine::Vec3 DragDirection(engine::Vec2 local, engine::Vec2 size, engine::Vec2 pivot, engine::Vec2& knob);

  void firstFrame() override;
};

}  // namespace game

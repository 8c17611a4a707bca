#pragma once
// The battle's on-screen joystick: a finger's drag on the background image becomes a
// direction of length at most 1, and the knob (the first child's image) follows it.
#include "engine.h"
#include "ui/pointer.h"
#include "ui/widgets.h"

namespace game {

// The direction is shared by the whole phone: the last joystick dragged or released
// sets it. x horizontal, y always 0, z vertical.
struct JoystickShared {
  engine::Vec3 joystickMoveDir{0, 0, 0};
};

class VirtualJoystick : public engine::Behaviour, public engine::PointerHandler {
 public:
  static engine::Vec3& joystickMoveDir(engine::World& world) { return world.shared<JoystickShared>().joystickMoveDir; }

  // One drag step on a rectangle of this size and pivot, for a point in its local
  // space: the direction, and the knob's anchored position in knob.
  static engine::Vec3 DragDirection(engine::Vec2 local, engine::Vec2 size, engine::Vec2 pivot, engine::Vec2& knob);

  // The phone's direction now, and a way for scripts to hold the stick at (x, z).
  engine::Vec3 Direction();
  void Steer(float x, float z);

  void firstFrame() override;
  void onPointerDown(engine::PointerEvent& e) override;
  void onDrag(engine::PointerEvent& e) override;
  void onPointerUp(engine::PointerEvent& e) override;

 private:
  REFLECT_FRIEND(VirtualJoystick)
  engine::Ref<engine::Image> bgImg;
  engine::Ref<engine::Image> joyImg;
};

}  // namespace game

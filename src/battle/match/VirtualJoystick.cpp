#include "battle/match/VirtualJoystick.h"

namespace game {
using namespace engine;

REFLECT(VirtualJoystick) {}

Vec3 VirtualJoystick::DragDirection(Vec2 local, Vec2 size, Vec2 pivot, Vec2& knob) {
  Vec2 p{local.x / size.x, local.y / size.y};
  // A pivot of 1 puts the rectangle on the negative side of its anchor: both cases map
  // the extent onto [-1, 1] with 0 at the centre.
  float x = pivot.x == 1.0f ? 2 * p.x + 1 : 2 * p.x - 1;
  float z = pivot.y == 1.0f ? 2 * p.y + 1 : 2 * p.y - 1;
  Vec3 v{x, 0, z};
  float len = v.length();
  if (len > 1.0f) v = v / len;
  knob = Vec2{v.x * size.x / 3, v.z * size.y / 3};
  return v;
}

void VirtualJoystick::firstFrame() {}

}  // namespace game

/*
 * Turns a finger's position on the background image into the direction shared by the phone, and
 * moves the knob to match. Pointer events and Steer both go through DragDirection, so they obey
 * the same length limit.
 */
#include "battle/match/VirtualJoystick.h"

#include "ui/rect_transform.h"

namespace game {
using namespace engine;

REFLECT(VirtualJoystick) {
  t.field("bgImg", &VirtualJoystick::bgImg).field("joyImg", &VirtualJoystick::joyImg);
  t.method("Direction", &VirtualJoystick::Direction).method("Steer", &VirtualJoystick::Steer);
}

// With size 200 by 200 and pivot 0, the point (150, 100) gives direction (0.5, 0) and moves the
// knob 33.3 to the right. The corner (200, 200) gives (1, 1), cut to about (0.71, 0.71).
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

Vec3 VirtualJoystick::Direction() { return joystickMoveDir(world()); }

void VirtualJoystick::Steer(float x, float z) {
  Vec2 knob;
  // A unit square with pivot 0 undoes the mapping: 0.5 becomes 0.75, then 0.5 again.
  Vec3 v = DragDirection({(x + 1) / 2, (z + 1) / 2}, {1, 1}, {0, 0}, knob);
  joystickMoveDir(world()) = v;
}

void VirtualJoystick::firstFrame() {
  bgImg = get<Image>();
  if (auto* knob = object().child(0)) joyImg = knob->get<Image>();
}

// A press steers at once, before the finger moves.
void VirtualJoystick::onPointerDown(PointerEvent& e) { onDrag(e); }

void VirtualJoystick::onDrag(PointerEvent& e) {
  auto* bg = bgImg->get<RectTransform>();
  if (!bg) return;
  Vec2 local;
  if (!bg->screenPointToLocal(e.position, e.pressCamera, local)) return;
  Vec2 size = bg->size();
  if (size.x == 0 || size.y == 0) return;  // a collapsed rectangle has no direction
  Vec2 knob;
  Vec3 v = DragDirection(local, size, bg->pivot, knob);
  if (auto* k = joyImg->get<RectTransform>()) k->anchoredPosition = knob;
  joystickMoveDir(world()) = v;
}

void VirtualJoystick::onPointerUp(PointerEvent&) {
  // Without this reset the last direction would stay in force.
  joystickMoveDir(world()) = Vec3{0, 0, 0};
  if (auto* k = joyImg->get<RectTransform>()) k->anchoredPosition = Vec2{0, 0};
}

}  // namespace game

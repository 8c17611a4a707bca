/*
 * Turns a finger's position or the keyboard into a stick vector, input_, and places the knob to
 * match. Pointer events write input_ while a finger is down; otherwise frame() takes it from the
 * keys. Snapping is applied only when an axis is read, so input_ stays unsnapped.
 */
#include "ui/joystick.h"

#include <cmath>

#include "core/scene_object.h"
#include "core/world.h"
#include "input/input.h"
#include "reflect/reflect.h"
#include "ui/rect_transform.h"

namespace engine {

REFLECT(Joystick) {
  t.field("handle", &Joystick::handle)
      .field("handleRange", &Joystick::handleRange)
      .field("deadZone", &Joystick::deadZone)
      .field("snapX", &Joystick::snapX)
      .field("snapY", &Joystick::snapY)
      .field("input", &Joystick::input_);
}

namespace {
// With other at 0.8 the limit is about 0.33, so 0.3 reads 0 and 0.4 reads 1.
float snapAxis(float v, float other) {
  if (v == 0) return 0;
  // tan(22.5 degrees): closer than that to the other axis counts as along it.
  if (std::fabs(v) < std::fabs(other) * 0.41421356f) return 0;
  return v > 0 ? 1.0f : -1.0f;
}
}  // namespace

float Joystick::horizontal() const { return snapX ? snapAxis(input_.x, input_.y) : input_.x; }
float Joystick::vertical() const { return snapY ? snapAxis(input_.y, input_.x) : input_.y; }

void Joystick::onPointerDown(PointerEvent& e) {
  fingerHeld_ = true;
  keysHeld_ = false;
  onDrag(e);
}

void Joystick::frame() {
  if (fingerHeld_) return;
  auto* in = world().findFacility<Input>();
  Vec2 keys = in ? keyStick(*in) : Vec2{};
  // keysHeld_ lets one more pass through after the keys are let go, which returns the stick to
  // zero. After that, idle frames leave input_ alone.
  if (keys == Vec2{0, 0} && !keysHeld_) return;
  keysHeld_ = !(keys == Vec2{0, 0});
  input_ = keys;
  showKnob(keys);
}

void Joystick::showKnob(Vec2 in) {
  auto* bg = get<RectTransform>();
  Vec2 radius = bg ? bg->rect().size() / 2 : Vec2{};
  if (auto* h = handle.get()) h->anchoredPosition = {in.x * radius.x * handleRange, in.y * radius.y * handleRange};
}

void Joystick::onDrag(PointerEvent& e) {
  auto* bg = get<RectTransform>();
  Vec2 p;
  if (!bg || !bg->screenPointToLocal(e.position, e.pressCamera, p)) return;
  Rect r = bg->rect();
  Vec2 radius = r.size() / 2;
  if (radius.x <= 0 || radius.y <= 0) return;
  Vec2 c = r.center();
  Vec2 in{(p.x - c.x) / radius.x, (p.y - c.y) / radius.y};
  float len = in.length();
  // Beyond the edge only the direction counts: (1.5, 0) becomes (1, 0).
  if (len > 1) in = in / len, len = 1;
  input_ = len < deadZone ? Vec2{0, 0} : in;
  // The knob gets the vector from before the dead zone, so it follows the finger even while the
  // stick reads 0.
  showKnob(in);
}

void Joystick::onPointerUp(PointerEvent&) {
  fingerHeld_ = false;
  input_ = {0, 0};
  if (auto* h = handle.get()) h->anchoredPosition = {0, 0};
}

}  // namespace engine

#pragma once
// Joystick: the on-screen stick of the adventure levels. Put it on the background
// element; handle is the knob, usually its child anchored at the centre. A press and
// a drag move the knob with the finger, up to handleRange times the background's half
// size; the axes are the knob's offset over that reach, each in [-1, 1]. Below
// deadZone (of the full reach) the stick reads 0. A snapped axis reads -1, 0 or 1: 0
// while the stick points within 22.5 degrees of the other axis, else its sign (eight
// directions when both snap).
//
// On a keyboard the arrow keys (or W A S D, and Space for up) push it while no finger
// holds it, the knob showing the push.
#include "core/component.h"
#include "core/math.h"
#include "core/ref.h"
#include "reflect/reflect.h"
#include "ui/pointer.h"

namespace engine {

class RectTransform;

class Joystick : public Behaviour, public PointerHandler {
 public:
  Ref<RectTransform> handle;
  float handleRange = 1;
  float deadZone = 0;
  bool snapX = false;
  bool snapY = false;

  float horizontal() const;
  float vertical() const;
  Vec2 direction() const { return {horizontal(), vertical()}; }

  void onPointerDown(PointerEvent&) override;
  void onDrag(PointerEvent&) override;
  void onPointerUp(PointerEvent&) override;

 private:
  REFLECT_FRIEND(Joystick)
  void frame() override;
  void showKnob(Vec2 in);
  Vec2 input_;  // before snapping, length at most 1
  bool fingerHeld_ = false;
  bool keysHeld_ = false;  // the keys pushed it last frame
};

}  // namespace engine

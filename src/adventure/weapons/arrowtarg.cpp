/*
 * One float is both state and clock: t is 0 until the hero's touch sets it to 1, then grows by
 * elapsed time, so 3 means two seconds have passed.
 */
#include "adventure/weapons/arrowtarg.h"

#include "adventure/items/cool.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(arrowtarg) { t.field("animator", &arrowtarg::animator).field("ool", &arrowtarg::ool).field("t", &arrowtarg::t); }

void arrowtarg::firstFrame() { animator = object().getInChildren<AnimationController>(); }

void arrowtarg::triggerBegin(Collider2D& other) {
  // Another touch sets the clock back to 1, restarting the two seconds.
  if (other.object().tag == tags::Player) t = 1;
}

// Untouched, it leaves the animation alone.
void arrowtarg::frame() {
  if (t >= 1) t += time().delta();
  if (t > 3) setAnim(animator, 0);
  if (t >= 1 && t <= 3) setAnim(animator, 1);
}

}  // namespace game

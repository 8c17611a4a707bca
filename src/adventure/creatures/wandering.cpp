/*
 * Moves the creatures built on Wanderer by the shuttle clock t, while a second clock, t2, times
 * their reaction to the hero. A contact only sets t2 to 1 and the animation code; walk or run then
 * advances t2 and acts on it.
 */
#include "adventure/creatures/wandering.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(Wanderer) {
  t.field("speed", &Wanderer::speed).field("direction", &Wanderer::direction).field("sprite", &Wanderer::sprite);
  t.field("t", &Wanderer::t).field("t2", &Wanderer::t2).field("animator", &Wanderer::animator);
}

REFLECT(AnimalWanderer) { t.inherits<Wanderer>().field("t3", &AnimalWanderer::t3); }

void Wanderer::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void Wanderer::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  touchedBetween(other);
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void Wanderer::walk(bool vertical) {
  const float dt = time().delta();
  if (t2 >= 1) t2 += dt;
  // t2 stays above 3 until the next hero touch puts it back to 1, so 0 is set again on every frame
  // until then.
  if (t2 > 3) setAnim(animator, 0);
  const bool forward = shuttleStep(transform(), t, direction, 1, dt);
  const float d = vertical ? direction.y : direction.x;
  // With d = 2 the sprite is unflipped going forward and flipped coming back; with d = -2 the
  // reverse.
  const bool flip = forward ? d < 1 : d > 0;
  if (vertical) sprite->flipY = flip;
  else sprite->flipX = flip;
}

// Once touched, the timer never goes idle again: a factor is drawn on every later frame
// and the window's end sets it back to 0 in the same frame.
void AnimalWanderer::run(float slowest, float fastest, float until) {
  const float dt = time().delta();
  if (t2 >= 1) {
    t2 += dt;
    t3 = random().range(slowest, fastest);
  }
  if (t2 > until) {
    setAnim(animator, 0);
    t3 = 0;
  }
  // t advances even at factor 0, so the running clock, not the touch, decides which way a run
  // starts.
  const bool forward = shuttleStep(transform(), t, direction, t3, dt);
  sprite->flipX = forward ? direction.x > 0 : direction.x < 1;
}

}  // namespace game

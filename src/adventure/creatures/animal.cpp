#include "adventure/creatures/animal.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(animal) {
  t.field("speed", &animal::speed).field("direction", &animal::direction).field("sprite", &animal::sprite);
  t.field("t", &animal::t).field("t2", &animal::t2).field("t3", &animal::t3).field("animator", &animal::animator);
}

void animal::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void animal::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

// Once touched, the timer never goes idle again: a factor is drawn on every later frame
// and the window's end sets it back to 0 in the same frame.
void animal::frame() {
  const float dt = time().delta();
  if (t2 >= 1) {
    t2 += dt;
    t3 = random().range(3.0f, 5.0f);
  }
  if (t2 > 6) {
    setAnim(animator, 0);
    t3 = 0;
  }
  const bool forward = shuttleStep(transform(), t, direction, t3, dt);
  if (forward) sprite->flipX = direction.x > 0;
  else sprite->flipX = direction.x < 1;
}

}  // namespace game

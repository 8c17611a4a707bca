#include "adventure/creatures/animal2.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(animal2) {
  t.field("speed", &animal2::speed).field("direction", &animal2::direction).field("sprite", &animal2::sprite);
  t.field("t", &animal2::t).field("t2", &animal2::t2).field("t3", &animal2::t3).field("animator", &animal2::animator);
}

void animal2::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void animal2::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

// Once touched, the timer never goes idle again: a factor is drawn on every later frame
// and the window's end sets it back to 0 in the same frame.
void animal2::frame() {
  const float dt = time().delta();
  if (t2 >= 1) {
    t2 += dt;
    t3 = random().range(2.0f, 4.0f);
  }
  if (t2 > 2) {
    setAnim(animator, 0);
    t3 = 0;
  }
  const bool forward = shuttleStep(transform(), t, direction, t3, dt);
  if (forward) sprite->flipX = direction.x > 0;
  else sprite->flipX = direction.x < 1;
}

}  // namespace game

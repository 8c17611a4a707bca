/*
 * Moves its object along direction scaled by t3, a factor that contacts and the clock t set to 0
 * or 1.
 */
#include "adventure/creatures/en.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(en) {
  t.field("speed", &en::speed).field("direction", &en::direction).field("sprite", &en::sprite);
  t.field("t", &en::t).field("t2", &en::t2).field("t3", &en::t3).field("animator", &en::animator);
  t.field("rb", &en::rb);
}

void en::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
  rb = get<Body2D>();
}

void en::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::build) {
    t3 = 0;
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::build) setAnim(animator, 0);
}

void en::frame() {
  const float dt = time().delta();
  t += dt;
  if (t >= 100) {
    rb->setKinematic(true);
    t3 = 1;
  }
  // Must follow the test above, which writes 1 on every frame from 100 on: at 102.5 t3 becomes 1,
  // then 0, and the object stands.
  if (t >= 102) t3 = 0;
  transform().translate({direction.x * t3 * dt, direction.y * t3 * dt, 0});
}

}  // namespace game

#include "adventure/creatures/enemy2.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(enemy2) {
  t.field("speed", &enemy2::speed).field("direction", &enemy2::direction).field("sprite", &enemy2::sprite);
  t.field("t", &enemy2::t).field("t2", &enemy2::t2).field("animator", &enemy2::animator);
}

void enemy2::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void enemy2::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void enemy2::frame() {
  const float dt = time().delta();
  if (t2 >= 1) t2 += dt;
  if (t2 > 3) setAnim(animator, 0);
  const bool forward = shuttleStep(transform(), t, direction, 1, dt);
  if (forward) sprite->flipX = direction.x < 1;
  else sprite->flipX = direction.x > 0;
}

}  // namespace game

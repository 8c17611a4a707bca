#include "adventure/creatures/enemy3.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(enemy3) {
  t.field("speed", &enemy3::speed).field("direction", &enemy3::direction).field("sprite", &enemy3::sprite);
  t.field("t", &enemy3::t).field("t2", &enemy3::t2).field("animator", &enemy3::animator);
}

void enemy3::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void enemy3::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void enemy3::frame() {
  const float dt = time().delta();
  if (t2 >= 1) t2 += dt;
  if (t2 > 3) setAnim(animator, 0);
  const bool forward = shuttleStep(transform(), t, direction, 1, dt);
  if (forward) sprite->flipY = direction.y < 1;
  else sprite->flipY = direction.y > 0;
}

}  // namespace game

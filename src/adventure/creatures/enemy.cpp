#include "adventure/creatures/enemy.h"

#include "adventure/creatures/motion.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(enemy) {
  t.field("speed", &enemy::speed).field("direction", &enemy::direction).field("sprite", &enemy::sprite);
  t.field("t", &enemy::t).field("t2", &enemy::t2).field("animator", &enemy::animator);
}

void enemy::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void enemy::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t2 = 1;
    setAnim(animator, 1);
  }
  // Cancelled by the rule below in the same reaction: a "door2" touch ends at 0.
  if (other.object().tag == tags::door2) setAnim(animator, 1);
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void enemy::frame() {
  const float dt = time().delta();
  if (t2 >= 1) t2 += dt;
  if (t2 > 3) setAnim(animator, 0);
  const bool forward = shuttleStep(transform(), t, direction, 1, dt);
  if (forward) sprite->flipX = direction.x < 1;
  else sprite->flipX = direction.x > 0;
}

}  // namespace game

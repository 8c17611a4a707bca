/*
 * The hero's touch starts the animation and restarts t, which frame() advances until it switches
 * the animation back.
 */
#include "adventure/creatures/danger.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(danger) {
  t.field("direction", &danger::direction).field("sprite", &danger::sprite).field("t", &danger::t);
  t.field("animator", &danger::animator);
}

void danger::firstFrame() {
  animator = object().getInChildren<AnimationController>();
  sprite = get<SpriteDrawer>();
}

void danger::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t = 1;
    setAnim(animator, 1);
  }
  // Any other contact ends the animation early, but t keeps counting.
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void danger::frame() {
  // Zero means idle; a touch starts t at 1, so passing 3 takes two seconds.
  if (t >= 1) t += time().delta();
  if (t > 3) setAnim(animator, 0);
}

}  // namespace game

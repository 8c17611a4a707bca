#include "adventure/creatures/mech.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(mech) { t.field("animator", &mech::animator).field("t", &mech::t).field("t2", &mech::t2); }

void mech::firstFrame() { animator = object().getInChildren<AnimationController>(); }

// Contacts arrive inside a physics step, so delta() here is the step's length.
void mech::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) {
    t = 1;
    t2 += time().delta();
    setAnim(animator, 1);
  }
  if (other.object().tag != tags::Player) setAnim(animator, 0);
}

void mech::frame() {
  if (t2 > 1) setAnim(animator, 2);
  if (t2 > 2) t2 = 0;
  if (t >= 1) t += time().delta();
  if (t > 3) setAnim(animator, 0);
}

}  // namespace game

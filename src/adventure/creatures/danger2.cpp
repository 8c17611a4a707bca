#include "adventure/creatures/danger2.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(danger2) {
  t.field("direction", &danger2::direction).field("moveingRight", &danger2::moveingRight).field("t2", &danger2::t2);
}

void danger2::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) moveingRight = true;
}

// Frames, not seconds: the slide lasts longer at a lower frame rate.
void danger2::frame() {
  if (moveingRight) {
    float dt = time().delta();
    transform().translate({direction.x * dt, direction.y * dt, 0});
    t2 += 1;
  }
  if (t2 >= 280) moveingRight = false;
}

}  // namespace game

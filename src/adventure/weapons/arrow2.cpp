/*
 * Moves the object by direction scaled with frame time and destroys it once the summed time
 * reaches 1.4 seconds.
 */
#include "adventure/weapons/arrow2.h"

namespace game {
using namespace engine;

REFLECT(arrow2) { t.field("direction", &arrow2::direction).field("t2", &arrow2::t2); }

void arrow2::frame() {
  const float dt = time().delta();
  transform().translate({direction.x * dt, direction.y * dt, 0});
  t2 += dt;
  if (t2 >= 1.4f) world().destroy(object());
}

}  // namespace game

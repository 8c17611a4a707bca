/*
 * Counts each box that enters the trigger and destroys it; the frame step then sets b2 once the
 * count reaches three.
 */
#include "adventure/items/cool2.h"

#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void cool2::triggerBegin(Collider2D& other) {
  SceneObject& o = other.object();
  if (o.tag != tags::box) return;
  b += 1;
  world().destroy(o);
}

void cool2::frame() {
  if (b >= 3) b2 = 1;
}

REFLECT(cool2) { t.field("b", &cool2::b).field("b2", &cool2::b2); }

}  // namespace game

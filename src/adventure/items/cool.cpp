/*
 * Collects two kinds of touched objects, destroying each and setting its flag; frame sets t3 once
 * both flags are 1, in whichever order they came.
 */
#include "adventure/items/cool.h"

#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void cool::triggerBegin(Collider2D& other) {
  SceneObject& o = other.object();
  if (o.tag == tags::ladder) {
    t = 1;
    world().destroy(o);
  }
  if (o.tag == tags::cool) {
    t2 = 1;
    world().destroy(o);
  }
}

void cool::frame() {
  if (t == 1 && t2 == 1) t3 = 1;
}

REFLECT(cool) { t.field("t", &cool::t).field("t2", &cool::t2).field("t3", &cool::t3); }

}  // namespace game

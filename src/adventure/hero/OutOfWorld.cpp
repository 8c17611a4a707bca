/*
 * Checks the world's root objects on each physics step and takes active dynamic bodies under
 * gravity out of play once they are below bottom.
 */
#include "adventure/hero/OutOfWorld.h"

#include "adventure/hero/HealthBar.h"
#include "adventure/hero/Play.h"
#include "physics/physics.h"

namespace game {
using namespace engine;

REFLECT(OutOfWorld) { t.field("bottom", &OutOfWorld::bottom).field("hero", &OutOfWorld::hero); }

void OutOfWorld::physicsStep() {
  for (auto& root : world().roots()) {
    SceneObject& o = *root;
    if (!o.activeInHierarchy() || o.destroyPending() || o.transform.position().y >= bottom) continue;
    auto* body = o.get<Body2D>();
    if (!body || !body->isActiveAndEnabled() || body->bodyType != BodyType2D::Dynamic || body->gravityScale == 0)
      continue;
    if (hero && &o == &hero->object()) {
      // The hero is kept, not destroyed: Play::frame must still run to see the empty health and
      // call Dead().
      hero->lol->fill = 0;
      body->setVelocity({0, 0});
      body->setKinematic(true);
    } else {
      world().destroy(o);
    }
  }
}

}  // namespace game

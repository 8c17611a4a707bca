/*
 * Every frame rewrites the target as (90, 12.3), replacing whatever the reflected fields held, and
 * Hit teleports the hero there.
 */
#include "adventure/creatures/DUNGER2.h"

#include "adventure/creatures/teleport.h"

namespace game {
using namespace engine;

REFLECT(DUNGER2) {
  t.field("x3", &DUNGER2::x3).field("y3", &DUNGER2::y3);
  t.method("Hit", &DUNGER2::Hit);
}

void DUNGER2::frame() {
  x3 = 90;
  y3 = 12.3f;
}

void DUNGER2::Hit() { teleportHero(world(), x3, y3); }

}  // namespace game

#include "adventure/creatures/DUNGER3.h"

#include "adventure/creatures/teleport.h"
#include "adventure/facilities.h"

namespace game {
using namespace engine;

REFLECT(DUNGER3) {
  t.field("x2", &DUNGER3::x2).field("y2", &DUNGER3::y2).field("x3", &DUNGER3::x3).field("y3", &DUNGER3::y3);
  t.field("t", &DUNGER3::t);
  t.method("Hit", &DUNGER3::Hit);
}

void DUNGER3::frame() {
  t = random().range(0.0f, 100.0f);
  x2 = -11.29f;
  y2 = 53.29f;
  x3 = 22.8f;
  y3 = 58.3f;
}

// Whatever enters the area fires the trap: a creature or a missile sends the hero too.
void DUNGER3::triggerBegin(Collider2D&) {
  if (t < 85) teleportHero(world(), x2, y2);
  if (t >= 85) teleportHero(world(), x3, y3);
}

void DUNGER3::Hit() {}

}  // namespace game

#include "adventure/creatures/DUNGER.h"

#include "adventure/creatures/teleport.h"
#include "adventure/facilities.h"

namespace game {
using namespace engine;

REFLECT(DUNGER) {
  t.field("x2", &DUNGER::x2).field("y2", &DUNGER::y2).field("x3", &DUNGER::x3).field("y3", &DUNGER::y3);
  t.field("t", &DUNGER::t);
  t.method("Hit", &DUNGER::Hit);
}

void DUNGER::frame() {
  t = random().range(0.0f, 100.0f);
  x2 = -11.29f;
  y2 = 53.29f;
  x3 = 22.8f;
  y3 = 58.3f;
}

// The trap's own area does nothing; only the scene's call of Hit sends the hero away.
void DUNGER::triggerBegin(Collider2D&) {}

void DUNGER::Hit() {
  if (t < 85) teleportHero(world(), x2, y2);
  if (t >= 85) teleportHero(world(), x3, y3);
}

}  // namespace game

/*
 * Each frame redraws t and rewrites the targets; a contact then chooses among them by the t it
 * finds, without drawing again.
 */
#include "adventure/creatures/DUNGER4.h"

#include "adventure/creatures/teleport.h"
#include "adventure/facilities.h"

namespace game {
using namespace engine;

REFLECT(DUNGER4) {
  t.field("x", &DUNGER4::x).field("y", &DUNGER4::y);
  t.field("x2", &DUNGER4::x2).field("y2", &DUNGER4::y2).field("x3", &DUNGER4::x3).field("y3", &DUNGER4::y3);
  t.field("t", &DUNGER4::t);
  t.method("Hit", &DUNGER4::Hit);
}

// y is never written: the third place is (60, 0).
void DUNGER4::frame() {
  t = random().range(0.0f, 100.0f);
  x2 = -11.29f;
  y2 = 53.29f;
  x3 = 22.8f;
  y3 = 58.3f;
  x = 60;
}

void DUNGER4::triggerBegin(Collider2D&) {
  // The ranges do not overlap, so one contact picks one place: t = 50 gives (x, y), t = 75 gives
  // (x3, y3).
  if (t < 50) teleportHero(world(), x2, y2);
  if (t >= 50 && t < 75) teleportHero(world(), x, y);
  if (t >= 75) teleportHero(world(), x3, y3);
}

void DUNGER4::Hit() {}

}  // namespace game

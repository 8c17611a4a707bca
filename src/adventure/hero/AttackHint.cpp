/*
 * Asks the hero for its weapon kind when Tried is called and shows a notice unless that kind is 1
 * or 2.
 */
#include "adventure/hero/AttackHint.h"

#include "adventure/hero/Play.h"
#include "scenes/Notice.h"

namespace game {
using namespace engine;

REFLECT(AttackHint) {
  t.field("hero", &AttackHint::hero).field("notice", &AttackHint::notice);
  t.method("Tried", &AttackHint::Tried);
}

void AttackHint::Tried() {
  float kind = hero->weaponKind();
  // Play::Hit starts an attack for these two kinds.
  if (kind == 1 || kind == 2) return;
  if (kind == 0) notice->Show("No weapon yet: walk over a sword or an axe to pick it up.");
  else notice->Show("The crossbow shoots where you tap.");
}

}  // namespace game

#include "adventure/creatures/enemy.h"

#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(enemy) { t.inherits<Wanderer>(); }

// Cancelled by the any-other-tag rule in the same reaction: a "door2" touch ends at 0.
void enemy::touchedBetween(Collider2D& other) {
  if (other.object().tag == tags::door2) setAnim(animator, 1);
}

void enemy::frame() { walk(false); }

}  // namespace game

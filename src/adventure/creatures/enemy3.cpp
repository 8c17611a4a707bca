/*
 * Hands each frame to the shared walk, flipping on y.
 */
#include "adventure/creatures/enemy3.h"

namespace game {

REFLECT(enemy3) { t.inherits<Wanderer>(); }

void enemy3::frame() { walk(true); }

}  // namespace game

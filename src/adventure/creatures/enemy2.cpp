/*
 * Hands each frame to the shared walk, flipping on x.
 */
#include "adventure/creatures/enemy2.h"

namespace game {

REFLECT(enemy2) { t.inherits<Wanderer>(); }

void enemy2::frame() { walk(false); }

}  // namespace game

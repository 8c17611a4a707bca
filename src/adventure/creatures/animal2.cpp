/*
 * Each frame hands the shared wanderer speed bounds 2 and 4 and the limit 2.
 */
#include "adventure/creatures/animal2.h"

namespace game {

REFLECT(animal2) { t.inherits<AnimalWanderer>(); }

void animal2::frame() { run(2.0f, 4.0f, 2); }

}  // namespace game

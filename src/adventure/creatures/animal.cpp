/*
 * Each frame hands the shared wanderer speed bounds 3 and 5 and the limit 6.
 */
#include "adventure/creatures/animal.h"

namespace game {

REFLECT(animal) { t.inherits<AnimalWanderer>(); }

void animal::frame() { run(3.0f, 5.0f, 6); }

}  // namespace game

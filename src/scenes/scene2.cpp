/*
 * Registers the marker's single number for reflection and does nothing else.
 */
#include "scenes/scene2.h"

namespace game {

REFLECT(scene2) { t.field("t", &scene2::t); }

}  // namespace game

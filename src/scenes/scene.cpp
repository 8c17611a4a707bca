/*
 * Registers the marker's two numbers for reflection, the private one included.
 */
#include "scenes/scene.h"

namespace game {

REFLECT(scene) { t.field("t", &scene::t).field("y", &scene::y); }

}  // namespace game

/*
 * Switches the death screen on; nothing here switches it off again.
 */
#include "adventure/hero/dead.h"

namespace game {
using namespace engine;

REFLECT(dead) {
  t.field("deadzone", &dead::deadzone);
  t.method("Dead", &dead::Dead);
}

void dead::Dead() { deadzone->setActive(true); }

}  // namespace game

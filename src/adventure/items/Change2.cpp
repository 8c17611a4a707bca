/*
 * Sets the target at the first frame, replacing whatever it held before.
 */
#include "adventure/items/Change2.h"

namespace game {
using namespace engine;

void Change2::firstFrame() {
  x = -3.0f;
  y = 0.0f;
}

REFLECT(Change2) { t.inherits<ScoreGate>(); }

}  // namespace game

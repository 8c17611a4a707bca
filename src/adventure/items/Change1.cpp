#include "adventure/items/Change1.h"

namespace game {
using namespace engine;

void Change1::firstFrame() {
  // Drawn once per scene load, so the gate opens somewhere else each play.
  x = random().range(-14.0f, 18.0f);
  y = random().range(-9.0f, 15.0f);
}

REFLECT(Change1) { t.inherits<ScoreGate>(); }

}  // namespace game

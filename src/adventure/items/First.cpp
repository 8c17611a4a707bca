/*
 * Draws new coordinates every frame and moves the object there, with its depth set to 0.
 */
#include "adventure/items/First.h"

namespace game {
using namespace engine;

void First::frame() {
  x = random().range(-50.0f, 50.0f);
  y = random().range(-15.0f, 19.0f);
  transform().setPosition(Vec3(x, y, 0));
}

REFLECT(First) { t.field("x", &First::x).field("y", &First::y); }

}  // namespace game

/*
 * Polls b2 through ool on every frame, so ool must be set beforehand.
 */
#include "adventure/items/we2.h"

namespace game {
using namespace engine;

void we2::frame() {
  if (ool->b2 >= 1) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(we2) { t.field("ool", &we2::ool).field("x", &we2::x).field("y", &we2::y); }

}  // namespace game

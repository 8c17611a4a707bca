/*
 * Polls t3 through ool on every frame, so ool must be set beforehand.
 */
#include "adventure/items/we1.h"

namespace game {
using namespace engine;

void we1::frame() {
  if (ool->t3 >= 1) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(we1) { t.field("ool", &we1::ool).field("x", &we1::x).field("y", &we1::y); }

}  // namespace game

/*
 * Draws a point once at the start and, while the third counter holds 3 or more, puts the object
 * there every frame.
 */
#include "adventure/items/Change4.h"

namespace game {
using namespace engine;

void Change4::firstFrame() {
  x = random().range(-14.0f, 18.0f);
  y = random().range(-9.0f, 15.0f);
}

void Change4::frame() {
  if (ScoreManager3->score >= 3) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(Change4) {
  t.field("ScoreManager3", &Change4::ScoreManager3).field("x", &Change4::x).field("y", &Change4::y);
}

}  // namespace game

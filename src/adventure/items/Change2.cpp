#include "adventure/items/Change2.h"

namespace game {
using namespace engine;

void Change2::firstFrame() {
  x = -3.0f;
  y = 0.0f;
}

void Change2::frame() {
  // The second counter is read only once the first passes; the point is set again on
  // every frame the condition holds, so nothing else can move the object off it.
  if (ScoreManager->score >= 0 && ScoreManager2->score >= 12) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(Change2) {
  t.field("ScoreManager", &Change2::ScoreManager).field("ScoreManager2", &Change2::ScoreManager2);
  t.field("x", &Change2::x).field("y", &Change2::y);
}

}  // namespace game

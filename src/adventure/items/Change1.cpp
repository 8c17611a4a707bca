#include "adventure/items/Change1.h"

namespace game {
using namespace engine;

void Change1::firstFrame() {
  // Drawn once per scene load, so the gate opens somewhere else each play.
  x = random().range(-14.0f, 18.0f);
  y = random().range(-9.0f, 15.0f);
}

void Change1::frame() {
  // The second counter is read only once the first passes; the point is set again on
  // every frame the condition holds, so nothing else can move the object off it.
  if (ScoreManager->score >= 10 && ScoreManager2->score >= 5) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(Change1) {
  t.field("ScoreManager", &Change1::ScoreManager).field("ScoreManager2", &Change1::ScoreManager2);
  t.field("x", &Change1::x).field("y", &Change1::y);
}

}  // namespace game

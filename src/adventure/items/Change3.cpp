#include "adventure/items/Change3.h"

namespace game {
using namespace engine;

void Change3::firstFrame() {
  // Drawn once per scene load, so the gate opens somewhere else each play.
  x = random().range(-14.0f, 18.0f);
  y = random().range(-9.0f, 15.0f);
}

void Change3::frame() {
  // The second counter is read only once the first passes; the point is set again on
  // every frame the condition holds, so nothing else can move the object off it.
  if (ScoreManager->score >= 10 && ScoreManager2->score >= 10) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(Change3) {
  t.field("ScoreManager", &Change3::ScoreManager).field("ScoreManager2", &Change3::ScoreManager2);
  t.field("x", &Change3::x).field("y", &Change3::y);
}

}  // namespace game

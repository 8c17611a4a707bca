#include "adventure/items/score_gate.h"

namespace game {
using namespace engine;

void ScoreGate::frame() {
  // The second counter is read only once the first passes; the point is set again on
  // every frame the condition holds, so nothing else can move the object off it.
  if (ScoreManager->score >= first_ && ScoreManager2->score >= second_) transform().setPosition(Vec3(x, y, 0));
}

REFLECT(ScoreGate) {
  t.field("ScoreManager", &ScoreGate::ScoreManager).field("ScoreManager2", &ScoreGate::ScoreManager2);
  t.field("x", &ScoreGate::x).field("y", &ScoreGate::y);
}

}  // namespace game

#include "adventure/items/change.h"

namespace game {
using namespace engine;

void change::firstFrame() {
  x = 87.5f;
  y = 22.5f;
}

// Before the first frame the point is still (0, 0).
void change::Buy() { transform().setPosition(Vec3(x, y, 0)); }

REFLECT(change) {
  t.field("ScoreManager", &change::ScoreManager).field("ScoreManager2", &change::ScoreManager2);
  t.field("x", &change::x).field("y", &change::y);
  t.method("Buy", &change::Buy);
}

}  // namespace game

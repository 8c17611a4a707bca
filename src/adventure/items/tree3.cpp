#include "adventure/items/tree3.h"

namespace game {
using namespace engine;

void tree3::physicsStep() {
  x = random().range(-50.0f, 50.0f);
  y = random().range(-15.0f, 19.0f);
  ChoppableTree::physicsStep();
}

// The point of the latest physics step; collider and behaviour stay for the next tap.
void tree3::afterFall() { transform().setPosition(Vec3(x, y, 0)); }

REFLECT(tree3) {
  t.inherits<ChoppableTree>();
  t.field("x", &tree3::x).field("y", &tree3::y);
}

}  // namespace game

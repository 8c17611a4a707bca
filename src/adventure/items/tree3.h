#pragma once
// A tree that never stays down: once felled, every tap fells it again, drops one more
// piece and sends it to a new random point, drawn on every physics step.
#include "adventure/items/ChoppableTree.h"

namespace game {

class tree3 : public ChoppableTree {
 public:
  float x = 0;
  float y = 0;

  void physicsStep() override;

 protected:
  int lowestDrop() const override { return 1; }
  int highestDrop() const override { return 2; }
  void afterFall() override;
};

}  // namespace game

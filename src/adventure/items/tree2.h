#pragma once
// A silent tree that may fall without dropping anything, and stays felled.
#include "adventure/items/ChoppableTree.h"

namespace game {

class tree2 : public ChoppableTree {
 protected:
  int lowestDrop() const override { return 0; }
  int highestDrop() const override { return 2; }
  void afterFall() override { retire(); }
};

}  // namespace game

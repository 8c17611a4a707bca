#pragma once
// The full tree: three or four pieces, a chopping sound for each, and it stays felled.
#include "adventure/items/ChoppableTree.h"

namespace engine {
class SoundSource;
}

namespace game {

class tree : public ChoppableTree {
 public:
  engine::Ref<engine::SoundSource> wood;

 protected:
  int lowestDrop() const override { return 3; }
  int highestDrop() const override { return 5; }
  void chopSound() override;
  void afterFall() override { retire(); }
};

}  // namespace game

#pragma once
// animal2: the animal that runs for 1 second only, at a factor drawn from [2, 4].
#include "adventure/creatures/wandering.h"

namespace game {

class animal2 : public AnimalWanderer {
 public:
  void frame() override;
};

}  // namespace game

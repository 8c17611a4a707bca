#pragma once
// animal: stands until the hero touches it, then runs to and fro on its 20-second clock
// for 5 seconds at a speed factor redrawn from [3, 5] on every frame.
#include "adventure/creatures/wandering.h"

namespace game {

class animal : public AnimalWanderer {
 public:
  void frame() override;
};

}  // namespace game

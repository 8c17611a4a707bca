#pragma once
// enemy3: the walker of enemy2 that flips its sprite vertically, by direction.y.
#include "adventure/creatures/wandering.h"

namespace game {

class enemy3 : public Wanderer {
 public:
  void frame() override;
};

}  // namespace game

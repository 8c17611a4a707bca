#pragma once
// enemy2: the walker of enemy without its "door2" rule.
#include "adventure/creatures/wandering.h"

namespace game {

class enemy2 : public Wanderer {
 public:
  void frame() override;
};

}  // namespace game

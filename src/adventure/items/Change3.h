#pragma once
// Score gate 3: opens at 10 on the first counter and 10 on the second, its target drawn in a square at each load.
#include "adventure/items/score_gate.h"

namespace game {

class Change3 : public ScoreGate {
 public:
  Change3() : ScoreGate(10, 10) {}
  void firstFrame() override;
};

}  // namespace game

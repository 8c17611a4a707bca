#pragma once
// Score gate 1: opens at 10 on the first counter and 5 on the second, its target drawn in a square at each load.
#include "adventure/items/score_gate.h"

namespace game {

class Change1 : public ScoreGate {
 public:
  Change1() : ScoreGate(10, 5) {}
  void firstFrame() override;
};

}  // namespace game

#pragma once
// Score gate 2: opens at 0 on the first counter and 12 on the second, its target fixed at (-3, 0).
#include "adventure/items/score_gate.h"

namespace game {

class Change2 : public ScoreGate {
 public:
  Change2() : ScoreGate(0, 12) {}
  void firstFrame() override;
};

}  // namespace game

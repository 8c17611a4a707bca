#pragma once
// What the score gates Change1, Change2 and Change3 share: they wait where the scene put
// them until both counters reach their thresholds, then hold their object at the target
// point. Each gate is its own class with its own thresholds and its own target point.
#include "adventure/items/ScoreManager.h"
#include "adventure/items/ScoreManager2.h"
#include "engine.h"

namespace game {

class ScoreGate : public engine::Behaviour {
 public:
  engine::Ref<::game::ScoreManager> ScoreManager;
  engine::Ref<::game::ScoreManager2> ScoreManager2;
  float x = 0;
  float y = 0;

  void frame() override;

 protected:
  ScoreGate(int first, int second) : first_(first), second_(second) {}

 private:
  int first_, second_;  // what ScoreManager and ScoreManager2 must reach
};

}  // namespace game

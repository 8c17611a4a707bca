#pragma once
// A score gate: waits where the scene put it until both counters reach their
// thresholds, then holds its object at its target point.
#include "adventure/items/ScoreManager.h"
#include "adventure/items/ScoreManager2.h"
#include "engine.h"

namespace game {

class Change1 : public engine::Behaviour {
 public:
  engine::Ref<::game::ScoreManager> ScoreManager;
  engine::Ref<::game::ScoreManager2> ScoreManager2;
  float x = 0;
  float y = 0;

  void firstFrame() override;
  void frame() override;
};

}  // namespace game

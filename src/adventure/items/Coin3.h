#pragma once
// A coin: a solid collision with the hero adds its points to the ScoreManager4 counter
// registered in this scene, and the coin is gone.
#include "engine.h"

namespace game {

class Coin3 : public engine::Behaviour {
 public:
  int coinValue = 1;

  void collisionBegin(engine::Collision2D& collision) override;
};

}  // namespace game

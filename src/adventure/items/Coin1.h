#pragma once
// A coin: a solid collision with the hero adds its points to the ScoreManager2 counter
// registered in this scene, and the coin is gone.
#include "engine.h"

namespace game {

class Coin1 : public engine::Behaviour {
 public:
  int coinValue = 1;

  void collisionBegin(engine::Collision2D& collision) override;
};

}  // namespace game

#pragma once
// enemy: a walker that goes to and fro along direction on a 20-second clock and shows
// "Anim" 1 for two seconds after each touch of the hero.
#include "adventure/creatures/wandering.h"

namespace game {

class enemy : public Wanderer {
 public:
  void frame() override;

 protected:
  void touchedBetween(engine::Collider2D& other) override;
};

}  // namespace game

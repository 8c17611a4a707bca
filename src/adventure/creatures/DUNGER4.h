#pragma once
// DUNGER4: anything entering the trap's area sends the hero to one of three fixed places
// by the latest draw: below 50, from 50 to below 75, and from 75 on.
#include "engine.h"

namespace game {

class DUNGER4 : public engine::Behaviour {
 public:
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;
  void Hit();
 private:
  REFLECT_FRIEND(DUNGER4)
  float x = 0, y = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0, t = 0;
};

}  // namespace game

#pragma once
// DUNGER3: anything entering the trap's area sends the hero to one of two fixed places
// by the latest draw (below 85 the first, otherwise the second).
#include "engine.h"

namespace game {

class DUNGER3 : public engine::Behaviour {
 public:
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;
  void Hit();
 private:
  REFLECT_FRIEND(DUNGER3)
  float x2 = 0, y2 = 0, x3 = 0, y3 = 0, t = 0;
};

}  // namespace game

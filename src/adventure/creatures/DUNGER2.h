#pragma once
// DUNGER2: Hit sends the hero to one fixed place, without a draw.
#include "engine.h"

namespace game {

class DUNGER2 : public engine::Behaviour {
 public:
  void frame() override;
  void Hit();
 private:
  REFLECT_FRIEND(DUNGER2)
  float x3 = 0, y3 = 0;
};

}  // namespace game

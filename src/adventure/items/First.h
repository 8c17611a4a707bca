#pragma once
// An object that jumps to a new random point on every frame while it is active.
#include "engine.h"

namespace game {

class First : public engine::Behaviour {
 public:
  float x = 0;
  float y = 0;

  void frame() override;
};

}  // namespace game

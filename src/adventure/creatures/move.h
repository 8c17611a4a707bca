#pragma once
// move: the bare to-and-fro mover on the walkers' 20-second clock, without animation.
#include "engine.h"

namespace game {

class move : public engine::Behaviour {
 public:
  engine::Vec2 direction;

  void frame() override;

 private:
  REFLECT_FRIEND(move)
  float t = 0;
};

}  // namespace game

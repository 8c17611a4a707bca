#pragma once
// arrow2: a missile that flies along a fixed direction of its own axes for 1.4 seconds.
#include "engine.h"

namespace game {

class arrow2 : public engine::Behaviour {
 public:
  engine::Vec2 direction;

  void frame() override;

 private:
  REFLECT_FRIEND(arrow2)
  float t2 = 0;
};

}  // namespace game

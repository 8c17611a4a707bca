#pragma once
// A collector of two quest items: a "ladder" and a "cool", in either order. Each one
// that reaches its trigger area is taken (destroyed); t3 marks the pair complete.
#include "engine.h"

namespace game {

class cool : public engine::Behaviour {
 public:
  float t = 0;   // 1 once a "ladder" has been collected
  float t2 = 0;  // 1 once a "cool" has been collected
  float t3 = 0;  // 1 once both have been

  void triggerBegin(engine::Collider2D& other) override;
  void frame() override;
};

}  // namespace game

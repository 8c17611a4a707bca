#pragma once
// A collector of boxes: every "box" that reaches its trigger area is counted and
// taken; three complete it.
#include "engine.h"

namespace game {

class cool2 : public engine::Behaviour {
 public:
  float b = 0;   // boxes collected, also beyond three
  float b2 = 0;  // 1 once three have been

  void triggerBegin(engine::Collider2D& other) override;
  void frame() override;
};

}  // namespace game

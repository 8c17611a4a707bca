#pragma once
// danger2: once the hero touches it, the object slides along direction for 280 frames.
// The frame count is never reset, so later touches slide it one frame each.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class danger2 : public engine::Behaviour {
 public:
  engine::Vec2 direction;

  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(danger2)
  bool moveingRight = false;
  int t2 = 0;
};

}  // namespace game

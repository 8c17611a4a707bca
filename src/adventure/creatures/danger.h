#pragma once
// danger: an animated hazard that shows "Anim" 1 for two seconds after each touch of the
// hero. What the hero suffers from it follows from the object's tag, not from here.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class danger : public engine::Behaviour {
 public:
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(danger)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

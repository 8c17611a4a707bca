#pragma once
// animal: stands until the hero touches it, then runs to and fro on its 20-second clock
// for 5 seconds at a speed factor redrawn from [3, 5] on every frame.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class animal : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(animal)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  float t3 = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

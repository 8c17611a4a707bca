#pragma once
// animal2: the animal that runs for 1 second only, at a factor drawn from [2, 4].
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class animal2 : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(animal2)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  float t3 = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

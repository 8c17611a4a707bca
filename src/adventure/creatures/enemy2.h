#pragma once
// enemy2: the walker of enemy without its "door2" rule.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class enemy2 : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(enemy2)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

#pragma once
// enemy3: the walker of enemy2 that flips its sprite vertically, by direction.y.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class enemy3 : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(enemy3)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

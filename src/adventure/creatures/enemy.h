#pragma once
// enemy: a walker that goes to and fro along direction on a 20-second clock and shows
// "Anim" 1 for two seconds after each touch of the hero.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class enemy : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(enemy)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t = 0;
  float t2 = 0;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

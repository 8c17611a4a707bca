#pragma once
// en: walks one way along direction until it touches a "build" object; when its clock
// reaches 100 seconds its body turns kinematic and it walks 2 seconds more, then stops.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class en : public engine::Behaviour {
 public:
  float speed = 0;
  engine::Vec2 direction;
  float t = 0;

  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(en)
  engine::Ref<engine::SpriteDrawer> sprite;
  float t2 = 0;
  float t3 = 1;
  engine::Ref<engine::AnimationController> animator;
  engine::Ref<engine::Body2D> rb;
};

}  // namespace game

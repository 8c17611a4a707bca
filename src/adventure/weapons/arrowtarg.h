#pragma once
// arrowtarg: a target that plays its hit animation ("Anim" 1) for two seconds after
// the hero touches it.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class cool;

class arrowtarg : public engine::Behaviour {
 public:
  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(arrowtarg)
  engine::Ref<engine::AnimationController> animator;

 public:
  // The collector this target belongs to; nothing reads it.
  engine::Ref<cool> ool;

 private:
  float t = 0;
};

}  // namespace game

#pragma once
// mech: a device that counts how long the hero has been touching it, summed over the
// physics steps its touches were reported in, and shows "Anim" 2 past one second.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class mech : public engine::Behaviour {
 public:
  void firstFrame() override;
  void frame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(mech)
  engine::Ref<engine::AnimationController> animator;
  float t = 0;
  float t2 = 0;
};

}  // namespace game

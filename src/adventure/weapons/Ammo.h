#pragma once
// Ammo: a missile that flies along its own x axis, cannot collide for its first 0.3
// seconds, and removes itself destroyTime seconds after its first frame.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class Ammo : public engine::Behaviour {
 public:
  float speed = 0;
  float destroyTime = 0;

  void firstFrame() override;
  void frame() override;
  void DestroyAmmo();

 private:
  REFLECT_FRIEND(Ammo)
  float t = 0;
};

}  // namespace game

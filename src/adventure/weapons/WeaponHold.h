#pragma once
// WeaponHold: picks up a "Weapon" object lying straight ahead within distance, carries
// it at holdPoint and throws it forward. The key F picks up and throws; Holding() is a
// pickup for an on-screen control. The carried object is the one the last pickup ray hit.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class WeaponHold : public engine::Behaviour {
 public:
  bool hold = false;
  float distance = 1;

  void frame() override;
  void Holding();

 private:
  REFLECT_FRIEND(WeaponHold)
  engine::RaycastHit2D hit;
  void castPickupRay();
  bool hitIsWeapon() const;

 public:
  engine::Ref<engine::SceneObject> holdPoint;
  float throwObject = 5;
};

}  // namespace game

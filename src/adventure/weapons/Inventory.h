#pragma once
// Inventory: opens and closes the two inventory panels from an on-screen control and
// tells its animation controller whether they are open ("Anim" 0) or closed (1).
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class Inventory : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> inventory;
  engine::Ref<engine::SceneObject> inventory2;

  void firstFrame() override;
  void frame() override;
  void Chest();

 private:
  REFLECT_FRIEND(Inventory)
  bool inventoryOn = false;
  engine::Ref<engine::AnimationController> animator;
};

}  // namespace game

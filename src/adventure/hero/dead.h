#pragma once
// dead: shows the death screen deadzone when the hero dies.
#include "engine.h"

namespace game {

class dead : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> deadzone;

  // Called on every frame while the hero's health is at or below 0; showing a shown
  // screen again changes nothing.
  void Dead();
};

}  // namespace game

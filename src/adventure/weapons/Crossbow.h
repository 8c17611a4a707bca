#pragma once
// Crossbow: always points at the pointer; while the hero holds a ranged weapon (lol's
// t3 or t4) a press shoots a copy of ammo from shotDir, then it cools down startTime
// seconds.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class targ;

class Crossbow : public engine::Behaviour {
 public:
  float offset = 0;
  const engine::Template* ammo = nullptr;
  engine::Ref<engine::SceneObject> shotDir;

  void frame() override;

 private:
  REFLECT_FRIEND(Crossbow)
  float timeShot = 0;

 public:
  float startTime = 0;
  engine::Ref<targ> lol;
};

}  // namespace game

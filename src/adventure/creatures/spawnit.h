#pragma once
// spawnit: each touch of the hero releases one copy of Cube at SpawnPos 1.5 seconds later.
#include "engine.h"

namespace game {

class spawnit : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> SpawnPos;
  const engine::Template* Cube = nullptr;

  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(spawnit)
  float t = 0;
  engine::Routine SpawnCd();
  void Repeat();
};

}  // namespace game

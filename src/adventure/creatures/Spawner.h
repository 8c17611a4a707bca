#pragma once
// Spawner: releases a copy of Cube at SpawnPos every 4.5 seconds, if its start switch t
// is exactly 1 on its first frame. A "Weapon3" contact sets the switch, which only that
// first frame reads.
#include "engine.h"

namespace game {

class Spawner : public engine::Behaviour {
 public:
  float t = 0;
  engine::Ref<engine::SceneObject> SpawnPos;
  const engine::Template* Cube = nullptr;

  void firstFrame() override;
  void triggerBegin(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(Spawner)
  engine::Routine SpawnCd();
  void Repeat();
};

}  // namespace game

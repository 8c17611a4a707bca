#pragma once
// ssspawner: releases a copy of Cube at SpawnPos every t seconds from its first frame on;
// t is read anew at the start of each wait.
#include "engine.h"

namespace game {

class ssspawner : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> SpawnPos;
  const engine::Template* Cube = nullptr;
  float t = 0;

  void firstFrame() override;

 private:
  REFLECT_FRIEND(ssspawner)
  engine::Routine SpawnCd();
  void Repeat();
};

}  // namespace game

#pragma once
// The main camera of the battle scene: glides towards a point in front of this phone's
// own fighter, at a fixed depth, covering a set fraction of the distance per second.
#include "engine.h"

namespace game {

class PlayerCamera : public engine::Behaviour {
 public:
  // The followed fighter's root; set by the fighter's movement when it is this phone's.
  engine::Ref<engine::SceneObject> player;

  void physicsStep() override;

 private:
  REFLECT_FRIEND(PlayerCamera)
  void CameraMove();
  engine::Vec3 CameraClamp(engine::Vec3& v);

  float smoothFollow = 5;
  // Declared for the level's layout; the follow step does not hold the camera inside.
  engine::Vec2 minCameraPos{0, 0};
  engine::Vec2 maxCameraPos{0, 0};
};

}  // namespace game

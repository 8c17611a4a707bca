#pragma once
// cam: keeps the camera at the offset from the hero that the scene placed it at, depth
// included, moving after all frame updates so a teleported hero is followed at once.
#include "engine.h"

namespace game {

class cam : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> Player;

  void firstFrame() override;
  void lateFrame() override;

 private:
  REFLECT_FRIEND(cam)
  engine::Vec3 offset;
};

}  // namespace game

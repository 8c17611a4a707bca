#pragma once
// mps: an object that moves along x by the edge rules of a patrol around the marker
// point, flipping its sprite by the way it goes.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class mps : public engine::Behaviour {
 public:
  engine::Vec2 direction;
  float speed = 0;
  int positionOfPatrol = 0;
  engine::Ref<engine::SceneObject> point;

  void firstFrame() override;
  void frame() override;

 private:
  REFLECT_FRIEND(mps)
  bool moveingRight = false;
  engine::Ref<engine::SpriteDrawer> sprite;
};

}  // namespace game

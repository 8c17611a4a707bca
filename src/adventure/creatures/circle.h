#pragma once
// circle: an object that runs round a centre object, following it when it moves.
#include "engine.h"

namespace game {

class circle : public engine::Behaviour {
 public:
  void frame() override;

 private:
  REFLECT_FRIEND(circle)
  engine::Ref<engine::SceneObject> center;
  float radius = 2;
  float angularSpeed = 2;
  float positionX = 0;
  float positionY = 0;
  float angle = 0;
};

}  // namespace game

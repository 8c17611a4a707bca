#pragma once
// A marker that level designers put on scene objects to carry a number; nothing reads it.
#include "engine.h"

namespace game {

class scene : public engine::Behaviour {
 public:
  float t = 0;

 private:
  REFLECT_FRIEND(scene)
  float y = 0;
};

}  // namespace game

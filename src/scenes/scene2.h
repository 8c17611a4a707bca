#pragma once
// Like scene: a number on a scene object that no behaviour reads.
#include "engine.h"

namespace game {

class scene2 : public engine::Behaviour {
 public:
  float t = 0;
};

}  // namespace game

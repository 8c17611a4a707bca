#pragma once
// OutOfWorld: what falls below the level's floor is out of play. The hero dies there
// (its health goes to 0, so the death screen shows, and it stops falling); any other
// falling thing (a creature, a crate, a weapon) is removed. Only falling things count:
// objects that a level keeps out of sight below the floor hold still and stay.
#include "engine.h"

namespace game {

class Play;

class OutOfWorld : public engine::Behaviour {
 public:
  float bottom = -30;            // scene y below which a falling thing is out
  engine::Ref<Play> hero;

  void physicsStep() override;
};

}  // namespace game

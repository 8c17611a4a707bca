#pragma once
// targ: the hero's weapon state. Records whether a ranged weapon is held (t3 by a
// "Weapon3", t4 by a "we5") and which swords are collected; once both are, a touched
// "we44" object becomes a "we4" one.
#include "engine.h"
#include "adventure/facilities.h"

namespace game {

class targ : public engine::Behaviour {
 public:
  float t6 = 0;
  float t3 = 0;
  float s = 0;
  float s2 = 0;
  float t4 = 0;

  void triggerBegin(engine::Collider2D& other) override;
};

}  // namespace game

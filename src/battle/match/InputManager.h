#pragma once
// The battle's input, live only while a match runs: the joystick's direction, the
// primary pointer going down (attack) and the Escape key (pause).
#include "engine.h"

namespace game {

class InputManager {
 public:
  static float Horizontal(engine::World& world);
  static float Vertical(engine::World& world);
  static bool Attack(engine::World& world);
  static bool Pause(engine::World& world);

 private:
  static bool matchRunning(engine::World& world);
};

}  // namespace game

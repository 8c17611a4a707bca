#pragma once
// The battle's input, live only while a match runs: the joystick's direction, the
// primary pointer going down (attack) and the Escape key (the back gesture). The stick
// and attack are also held while the match waits for a player who cannot be heard.
//
// A computer player goes through the same seam: it sets the joystick's direction and
// presses attack for the coming frame (BattleInput), as a finger would.
#include <cstdint>

#include "engine.h"

namespace game {

struct BattleInput {
  // The frame whose attack read is true: a press is made for the next frame, so it does
  // not matter which behaviour runs first.
  std::int64_t attackFrame = -1;
};

class InputManager {
 public:
  static float Horizontal(engine::World& world);
  static float Vertical(engine::World& world);
  static bool Attack(engine::World& world);
  static bool Pause(engine::World& world);
  // The back gesture (Escape) in this frame, whether a match runs or not: on the end
  // screen it leaves.
  static bool Back(engine::World& world);

  // An attack press in the next frame, as a tap would make it.
  static void PressAttack(engine::World& world);

 private:
  static bool matchRunning(engine::World& world);
  static bool playing(engine::World& world);
};

}  // namespace game

#pragma once
// The menu's buttons: each loads one scene of the scene list by its number, at once,
// and one quits the game.
#include "engine.h"

namespace game {

class main : public engine::Behaviour {
 public:
  // A page reloaded in the middle of a battle goes on to the lobby, which takes the
  // player's kept place back.
  void firstFrame() override;
  void Next0();  // scene 0
  void Next();   // scene 2
  void Next2();  // scene 1
  void Next3();  // scene 3
  void OnClick_Exit();
};

}  // namespace game

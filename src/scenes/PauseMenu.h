#pragma once
// PauseMenu: the way out of a level. The pause button, Escape and the phone's back key
// stop game time and show the panel (Resume, Restart level, Menu); the death screen's
// Retry restarts the level too. While the death screen shows, Escape goes to the menu.
#include "engine.h"

namespace game {

class PauseMenu : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> panel;        // shown while paused
  engine::Ref<engine::SceneObject> pauseButton;  // hidden while paused or dead
  engine::Ref<engine::SceneObject> deathScreen;  // optional

  bool paused() const { return paused_; }
  void Pause();
  void Resume();
  void Toggle();
  void Restart();  // loads this scene again
  void Menu();     // scene 0

  void firstFrame() override;
  void frame() override;
  void destroyed() override;

 private:
  REFLECT_FRIEND(PauseMenu)
  bool dead() const { return deathScreen && deathScreen->activeInHierarchy(); }
  void leave();
  bool paused_ = false;
};

}  // namespace game

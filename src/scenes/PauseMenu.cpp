/*
 * Ties paused_, the time scale and the panel together: Pause and Resume change all three, while
 * frame polls Escape and keeps the pause button's visibility in step with the state.
 */
#include "scenes/PauseMenu.h"

#include "input/input.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(PauseMenu) {
  t.field("panel", &PauseMenu::panel).field("pauseButton", &PauseMenu::pauseButton);
  t.field("deathScreen", &PauseMenu::deathScreen).field("paused", &PauseMenu::paused_);
  t.method("Pause", &PauseMenu::Pause).method("Resume", &PauseMenu::Resume).method("Toggle", &PauseMenu::Toggle);
  t.method("Restart", &PauseMenu::Restart).method("Menu", &PauseMenu::Menu);
}

void PauseMenu::firstFrame() {
  if (panel) panel->setActive(false);
}

void PauseMenu::Pause() {
  if (paused_ || dead()) return;
  paused_ = true;
  time().timeScale = 0;
  if (panel) panel->setActive(true);
}

void PauseMenu::Resume() {
  // Without this guard, a Resume while not paused would overwrite whatever time scale is in force
  // with 1.
  if (!paused_) return;
  paused_ = false;
  time().timeScale = 1;
  if (panel) panel->setActive(false);
}

void PauseMenu::Toggle() {
  if (paused_) Resume();
  else Pause();
}

// Game time must run again in whatever scene comes next.
void PauseMenu::leave() {
  paused_ = false;
  time().timeScale = 1;
}

void PauseMenu::Restart() {
  leave();
  world().loadScene(world().sceneName());
}

void PauseMenu::Menu() {
  leave();
  world().loadScene(scenes::Menu);
}

void PauseMenu::frame() {
  if (auto* in = world().findFacility<Input>(); in && in->keyWentDown(Key::Escape)) {
    // Toggle could not open the panel here, since Pause refuses while dead.
    if (dead()) Menu();
    else Toggle();
  }
  if (pauseButton) {
    bool show = !paused_ && !dead();
    if (pauseButton->activeSelf() != show) pauseButton->setActive(show);
  }
}

void PauseMenu::destroyed() {
  // Being destroyed while paused would otherwise leave the time scale at 0; Restart and Menu have
  // already cleared paused_ through leave.
  if (paused_) leave();
}

}  // namespace game

#include "scenes/loading.h"

#include <algorithm>

#include "assets/scene_load.h"

namespace game {

using namespace engine;

REFLECT(loading) {
  t.field("loadLevel", &loading::loadLevel)
      .field("slider", &loading::slider)
      .field("loadingScreen", &loading::loadingScreen);
  t.method("Load", &loading::Load);
}

void loading::Load() {
  loadingScreen->setActive(true);
  startRoutine(LoadingScreenOnFade());
}

Routine loading::LoadingScreenOnFade() {
  std::shared_ptr<const SceneLoad> operation = world().loadSceneInBackground(loadLevel);
  // A name that is not a scene of the game has been logged by the loader; the screen
  // stays up with an empty bar.
  if (!operation) co_return;
  while (!operation->isDone()) {
    // Reading stops at 0.9 and the switch takes the rest; the bar shows the reading part
    // as the whole.
    slider->value = std::clamp(operation->progress() / 0.9f, 0.0f, 1.0f);
    co_await nextFrame();
  }
}

}  // namespace game

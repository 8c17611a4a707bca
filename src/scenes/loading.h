#pragma once
// A loading screen: shows itself and loads a named scene in the background, feeding the
// load's progress to a slider until the new scene replaces this one.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class loading : public engine::Behaviour {
 public:
  std::string loadLevel;
  engine::Ref<engine::Slider> slider;
  engine::Ref<engine::SceneObject> loadingScreen;

  void Load();

 private:
  REFLECT_FRIEND(loading)
  engine::Routine LoadingScreenOnFade();
};

}  // namespace game

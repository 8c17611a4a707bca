#pragma once
// SoundToggle: the mute button. The choice is kept in the world's preferences ("muted"),
// so it holds in every scene and, with the preferences on a file, across runs.
#include <string>

#include "engine.h"
#include "ui/widgets.h"

namespace game {

class SoundToggle : public engine::Behaviour {
 public:
  engine::Ref<engine::Text> label;  // optional: shows onText or offText
  std::string onText = "Sound: on";
  std::string offText = "Sound: off";

  void Toggle();
  void firstFrame() override;

  // Applies the stored choice to the world's sound (the game does it once at start).
  static void applyStored(engine::World& world);

 private:
  void show();
};

}  // namespace game

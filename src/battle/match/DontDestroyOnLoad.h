#pragma once
// Keeps its scene object (and what hangs below it) alive across scene loads.
#include "engine.h"

namespace game {

class DontDestroyOnLoad : public engine::Behaviour {
 public:
  void firstFrame() override;
};

}  // namespace game

#pragma once
// The lobby's button for a match against the computer, at the skill set on it. Hidden
// where the build has no room service of its own to play in.
#include <cstdint>

#include "engine.h"

namespace game {

class BotMatchStarter : public engine::Behaviour {
 public:
  std::int32_t skill = 0;
  std::int32_t scoreToWin = 3;

  void firstFrame() override;
  void OnClick_PlayComputer();
};

}  // namespace game

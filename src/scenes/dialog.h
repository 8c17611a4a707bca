#pragma once
// The buttons of the one-part dialog: they open and close the same box as the zone.
#include "engine.h"

namespace engine {
class AnimationController;
}

namespace game {

class dialog : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> open;

  void StartDialogue();
  void EndDialogue();
};

}  // namespace game

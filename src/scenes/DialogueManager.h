#pragma once
// The buttons of the two-part dialog: one replaces the prompt by the box, one closes
// the box. They do not look at the zone.
#include "engine.h"

namespace engine {
class AnimationController;
}

namespace game {

class DialogueManager : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> boxAnim;
  engine::Ref<engine::AnimationController> startAnim;

  void StartDialogue();
  void EndDialogue();
};

}  // namespace game

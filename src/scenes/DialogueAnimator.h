#pragma once
// The trigger zone of the two-part dialog: anything entering opens the prompt, anything
// leaving closes the prompt and the box, even while something else is still inside.
#include "engine.h"
#include "scenes/DialogueManager.h"

namespace game {

class DialogueAnimator : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> startAnim;
  engine::Ref<engine::AnimationController> boxAnim;
  engine::Ref<DialogueManager> dm;  // the zone's buttons; not used here

  void triggerBegin(engine::Collider2D& other) override;
  void triggerEnd(engine::Collider2D& other) override;
};

}  // namespace game

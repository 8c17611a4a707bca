#pragma once
// The trigger zone of the two-part dialog: the hero entering opens the prompt, the hero
// leaving closes the prompt and the box. Nothing else that passes (a creature, an arrow,
// a crate) opens or closes anything: a speaker talks to the player alone.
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

 private:
  REFLECT_FRIEND(DialogueAnimator)
  int heroInside_ = 0;  // the hero's areas now inside the zone
};

}  // namespace game

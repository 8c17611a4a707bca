#pragma once
// The trigger zone of the one-part dialog: the hero entering already opens the box, the
// hero leaving closes it. Others passing through (creatures, bolts, crates) are ignored,
// so a box never opens for something the player did not walk in.
#include "engine.h"
#include "scenes/dialog.h"

namespace game {

class dialoganim : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> open;
  engine::Ref<dialog> dm;  // the zone's buttons; not used here

  void triggerBegin(engine::Collider2D& other) override;
  void triggerEnd(engine::Collider2D& other) override;

 private:
  REFLECT_FRIEND(dialoganim)
  int heroInside_ = 0;  // the hero's areas now inside the zone
};

}  // namespace game

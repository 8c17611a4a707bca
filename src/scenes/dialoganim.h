#pragma once
// The trigger zone of the one-part dialog: entering already opens the box, leaving
// closes it.
#include "engine.h"
#include "scenes/dialog.h"

namespace game {

class dialoganim : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> open;
  engine::Ref<dialog> dm;  // the zone's buttons; not used here

  void triggerBegin(engine::Collider2D& other) override;
  void triggerEnd(engine::Collider2D& other) override;
};

}  // namespace game

#pragma once
// AttackHint: bound to the attack button beside the hero's own Hit. When the hero holds
// nothing that strikes, it says so on the screen instead of the button doing nothing.
#include "engine.h"

namespace game {

class Play;
class Notice;

class AttackHint : public engine::Behaviour {
 public:
  engine::Ref<Play> hero;
  engine::Ref<Notice> notice;

  void Tried();
};

}  // namespace game

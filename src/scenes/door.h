#pragma once
// A door that opens on the hero's touch: "Anim" pulses to 1 for one frame, which the
// door's animation controller turns into its opening.
#include <cstdint>

#include "engine.h"

namespace engine {
class AnimationController;
}

namespace game {

class door : public engine::Behaviour {
 public:
  engine::Ref<engine::AnimationController> animator;

  void firstFrame() override;
  void triggerBegin(engine::Collider2D& other) override;
  void frame() override;

 private:
  REFLECT_FRIEND(door)
  std::int64_t touchedFrame_ = -1;
};

}  // namespace game

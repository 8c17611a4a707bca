#include "scenes/door.h"

#include "anim/animation_controller.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void door::firstFrame() { animator = Ref<AnimationController>(object().getInChildren<AnimationController>()); }

void door::triggerBegin(Collider2D& other) {
  if (other.object().tag != tags::Player) return;
  animator->setInteger(std::string(anim::Anim), 1);
  touchedFrame_ = time().frameCount();
}

void door::frame() {
  // The controller reads its parameters once, after the frame's late updates. Clearing
  // the pulse in the frame of the touch would hide it from the controller, so the 1
  // stays up through that one evaluation and is cleared from the next frame on.
  if (touchedFrame_ == time().frameCount()) return;
  animator->setInteger(std::string(anim::Anim), 0);
}

REFLECT(door) { t.field("animator", &door::animator).field("touchedFrame_", &door::touchedFrame_); }

}  // namespace game

#include "scenes/DialogueAnimator.h"

#include "anim/animation_controller.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void DialogueAnimator::triggerBegin(Collider2D&) { startAnim->setBool(std::string(anim::startOpen), true); }

void DialogueAnimator::triggerEnd(Collider2D&) {
  startAnim->setBool(std::string(anim::startOpen), false);
  boxAnim->setBool(std::string(anim::boxOpen), false);
}

REFLECT(DialogueAnimator) {
  t.field("startAnim", &DialogueAnimator::startAnim).field("boxAnim", &DialogueAnimator::boxAnim);
  t.field("dm", &DialogueAnimator::dm);
}

}  // namespace game

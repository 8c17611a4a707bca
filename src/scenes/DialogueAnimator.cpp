/*
 * Turns the hero's contacts with the zone into animation flags, with heroInside_ carrying the
 * count from one trigger callback to the next.
 */
#include "scenes/DialogueAnimator.h"

#include "anim/animation_controller.h"
#include "scenes/hero_zone.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void DialogueAnimator::triggerBegin(Collider2D& other) {
  if (heroArrives(heroInside_, other)) startAnim->setBool(std::string(anim::startOpen), true);
}

void DialogueAnimator::triggerEnd(Collider2D& other) {
  // With two hero areas inside, the first exit takes the count from 2 to 1 and stops here; the
  // second reaches 0 and closes both.
  if (!heroLeaves(heroInside_, other)) return;
  startAnim->setBool(std::string(anim::startOpen), false);
  boxAnim->setBool(std::string(anim::boxOpen), false);
}

REFLECT(DialogueAnimator) {
  t.field("startAnim", &DialogueAnimator::startAnim).field("boxAnim", &DialogueAnimator::boxAnim);
  t.field("dm", &DialogueAnimator::dm).field("heroInside", &DialogueAnimator::heroInside_);
}

}  // namespace game

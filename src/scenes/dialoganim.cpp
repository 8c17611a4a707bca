/*
 * Opens the box on the hero's first area inside the zone and closes it when the last one leaves,
 * with heroInside_ holding the count between callbacks.
 */
#include "scenes/dialoganim.h"

#include "anim/animation_controller.h"
#include "scenes/hero_zone.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void dialoganim::triggerBegin(Collider2D& other) {
  if (heroArrives(heroInside_, other)) open->setBool(std::string(anim::open), true);
}

void dialoganim::triggerEnd(Collider2D& other) {
  if (heroLeaves(heroInside_, other)) open->setBool(std::string(anim::open), false);
}

REFLECT(dialoganim) {
  t.field("open", &dialoganim::open).field("dm", &dialoganim::dm).field("heroInside", &dialoganim::heroInside_);
}

}  // namespace game

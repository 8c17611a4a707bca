#pragma once
// What a dialog zone counts as the player walking in or out: contacts of objects tagged
// "Player" only. The hero may bring more than one area into a zone; the zone opens with
// the first and closes when the last has gone.
#include "engine.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {

inline bool isHero(const engine::Collider2D& c) { return c.object().tag == tags::Player; }

// Counts the hero's arrival; true when it is the first of its areas inside.
inline bool heroArrives(int& inside, const engine::Collider2D& c) {
  if (!isHero(c)) return false;
  return ++inside == 1;
}

// Counts the hero's departure; true when its last area has left.
inline bool heroLeaves(int& inside, const engine::Collider2D& c) {
  if (!isHero(c) || inside == 0) return false;
  return --inside == 0;
}

}  // namespace game

#pragma once
// Sends the object tagged "Player" to a point of the scene's plane. With no such object
// in the scene a trap has nobody to move and does nothing.
#include "engine.h"
#include "world/vocabulary.h"

namespace game {

inline void teleportHero(engine::World& world, float x, float y) {
  if (engine::SceneObject* hero = world.findWithTag(tags::Player)) hero->transform.setPosition({x, y, 0});
}

}  // namespace game

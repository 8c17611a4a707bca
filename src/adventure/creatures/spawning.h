#pragma once
// The one act every spawner ends its wait with: a copy of the template at the spawn
// point's present position, unrotated, at the scene's top.
#include <stdexcept>

#include "engine.h"

namespace game {

inline void spawnCopy(engine::World& world, const engine::Template* cube, engine::Ref<engine::SceneObject>& spawnPos) {
  // An unset template is a scene mistake: raised as an engine error, logged once.
  if (!cube) throw std::runtime_error("no template set in 'Cube'");
  world.copy(*cube, spawnPos->transform.position(), 0);
}

}  // namespace game

/*
 * Copies the template to the origin unless a PlayerNetwork is already registered; one marked for
 * destruction does not count.
 */
#include "battle/lobby/PlayerNetworkSpawn.h"

#include "battle/lobby/PlayerNetwork.h"

namespace game {

using namespace engine;

REFLECT(PlayerNetworkSpawn) { t.field("prefab", &PlayerNetworkSpawn::prefab); }

void PlayerNetworkSpawn::created() {
  auto& kept = PlayerNetwork::Instance(world());
  if (kept && !kept->object().destroyPending()) return;
  world().copy(prefab, Vec3{0, 0, 0});
}

}  // namespace game

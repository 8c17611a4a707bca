#include "adventure/creatures/Spawner.h"

#include "adventure/creatures/spawning.h"
#include "adventure/facilities.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(Spawner) {
  t.field("t", &Spawner::t).field("SpawnPos", &Spawner::SpawnPos).field("Cube", &Spawner::Cube);
  t.method("Repeat", &Spawner::Repeat);
}

void Spawner::firstFrame() {
  if (t == 1) startRoutine(SpawnCd());
}

void Spawner::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Weapon3) t = 1;
}

// Each copy starts the next wait, so the period runs from the frame of the last copy.
Routine Spawner::SpawnCd() {
  co_await seconds(4.5f);
  spawnCopy(world(), Cube, SpawnPos);
  Repeat();  // a new routine for the next wait, as the button starts one
}

void Spawner::Repeat() { startRoutine(SpawnCd()); }

}  // namespace game

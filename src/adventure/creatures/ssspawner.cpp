#include "adventure/creatures/ssspawner.h"

#include "adventure/creatures/spawning.h"

namespace game {
using namespace engine;

REFLECT(ssspawner) {
  t.field("SpawnPos", &ssspawner::SpawnPos).field("Cube", &ssspawner::Cube).field("t", &ssspawner::t);
  t.method("Repeat", &ssspawner::Repeat);
}

void ssspawner::firstFrame() { startRoutine(SpawnCd()); }

// A period of 0 or less ends the wait on the next frame: one copy a frame.
Routine ssspawner::SpawnCd() {
  co_await seconds(t);
  spawnCopy(world(), Cube, SpawnPos);
  Repeat();  // a new routine for the next wait, as the button starts one
}

void ssspawner::Repeat() { startRoutine(SpawnCd()); }

}  // namespace game

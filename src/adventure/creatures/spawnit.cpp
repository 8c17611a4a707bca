#include "adventure/creatures/spawnit.h"

#include "adventure/creatures/spawning.h"
#include "adventure/facilities.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(spawnit) {
  t.field("SpawnPos", &spawnit::SpawnPos).field("Cube", &spawnit::Cube).field("t", &spawnit::t);
  t.method("Repeat", &spawnit::Repeat);
}

// Every contact runs its own wait, so quick touches give as many copies.
void spawnit::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) startRoutine(SpawnCd());
}

Routine spawnit::SpawnCd() {
  co_await seconds(1.5f);
  spawnCopy(world(), Cube, SpawnPos);
}

void spawnit::Repeat() {}

}  // namespace game

#include "adventure/creatures/spawnit2.h"

#include "adventure/creatures/spawning.h"
#include "adventure/facilities.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

REFLECT(spawnit2) {
  t.field("SpawnPos", &spawnit2::SpawnPos).field("Cube", &spawnit2::Cube).field("t", &spawnit2::t);
  t.method("Repeat", &spawnit2::Repeat);
}

// Every contact runs its own wait, so quick touches give as many copies.
void spawnit2::triggerBegin(Collider2D& other) {
  if (other.object().tag == tags::Player) startRoutine(SpawnCd());
}

Routine spawnit2::SpawnCd() {
  co_await seconds(1.5f);
  spawnCopy(world(), Cube, SpawnPos);
}

void spawnit2::Repeat() {}

}  // namespace game

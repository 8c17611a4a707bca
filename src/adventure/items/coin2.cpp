#include "adventure/items/coin2.h"

#include "adventure/items/ScoreManager3.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void coin2::collisionBegin(Collision2D& collision) {
  if (collision.object().tag != tags::Player) return;
  // No counter registered is a scene set-up fault: the use of the absent instance is
  // reported, and the coin stays.
  world().instance<ScoreManager3>()->ChangeScore(coinValue);
  world().destroy(object());
}

REFLECT(coin2) { t.field("coinValue", &coin2::coinValue); }

}  // namespace game

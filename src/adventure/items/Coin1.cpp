#include "adventure/items/Coin1.h"

#include "adventure/items/ScoreManager2.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void Coin1::collisionBegin(Collision2D& collision) {
  if (collision.object().tag != tags::Player) return;
  // No counter registered is a scene set-up fault: the use of the absent instance is
  // reported, and the coin stays.
  world().instance<ScoreManager2>()->ChangeScore(coinValue);
  world().destroy(object());
}

REFLECT(Coin1) { t.field("coinValue", &Coin1::coinValue); }

}  // namespace game

#include "adventure/items/Coin3.h"

#include "adventure/items/ScoreManager4.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void Coin3::collisionBegin(Collision2D& collision) {
  if (collision.object().tag != tags::Player) return;
  // No counter registered is a scene set-up fault: the use of the absent instance is
  // reported, and the coin stays.
  world().instance<ScoreManager4>()->ChangeScore(coinValue);
  world().destroy(object());
}

REFLECT(Coin3) { t.field("coinValue", &Coin3::coinValue); }

}  // namespace game

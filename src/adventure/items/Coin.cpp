#include "adventure/items/Coin.h"

#include "adventure/items/ScoreManager.h"
#include "physics/physics.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

void Coin::collisionBegin(Collision2D& collision) {
  if (collision.object().tag != tags::Player) return;
  // No counter registered is a scene set-up fault: the use of the absent instance is
  // reported, and the coin stays.
  world().instance<ScoreManager>()->ChangeScore(coinValue);
  world().destroy(object());
}

// Nothing happens to a coin but its removal.
void Coin::Explode() {}

REFLECT(Coin) { t.field("coinValue", &Coin::coinValue); }

}  // namespace game

/*
 * Passes each collider that enters the trigger to OnHit's callbacks.
 */
#include "battle/fighter/PlayerCombatTrigger.h"

namespace game {

REFLECT(PlayerCombatTrigger) {}

void PlayerCombatTrigger::triggerBegin(engine::Collider2D& other) { OnHit.Invoke(other); }

}  // namespace game

/*
 * Reflects counter 1 through the describe inherited from its ScoreCounter base.
 */
#include "adventure/items/ScoreManager.h"

namespace game {

REFLECT(ScoreManager) { ScoreManager::describe(t); }

}  // namespace game

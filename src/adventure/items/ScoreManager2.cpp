/*
 * Reflects counter 2 through the describe inherited from its ScoreCounter base.
 */
#include "adventure/items/ScoreManager2.h"

namespace game {

REFLECT(ScoreManager2) { ScoreManager2::describe(t); }

}  // namespace game

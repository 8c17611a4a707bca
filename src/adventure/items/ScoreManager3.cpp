/*
 * Reflects counter 3 through the describe inherited from its ScoreCounter base.
 */
#include "adventure/items/ScoreManager3.h"

namespace game {

REFLECT(ScoreManager3) { ScoreManager3::describe(t); }

}  // namespace game

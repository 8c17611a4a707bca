/*
 * Reflects counter 4 through the describe inherited from its ScoreCounter base.
 */
#include "adventure/items/ScoreManager4.h"

namespace game {

REFLECT(ScoreManager4) { ScoreManager4::describe(t); }

}  // namespace game

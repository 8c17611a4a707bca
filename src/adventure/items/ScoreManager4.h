#pragma once
// Score counter 4: the coins of its kind feed it (see score_counter.h).
#include "adventure/items/score_counter.h"

namespace game {

class ScoreManager4 : public ScoreCounter<ScoreManager4> {};

}  // namespace game

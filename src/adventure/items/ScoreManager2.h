#pragma once
// Score counter 2: the coins of its kind feed it (see score_counter.h).
#include "adventure/items/score_counter.h"

namespace game {

class ScoreManager2 : public ScoreCounter<ScoreManager2> {};

}  // namespace game

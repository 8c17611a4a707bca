#pragma once
// Score counter 3: the coins of its kind feed it (see score_counter.h).
#include "adventure/items/score_counter.h"

namespace game {

class ScoreManager3 : public ScoreCounter<ScoreManager3> {};

}  // namespace game

#pragma once
// Score counter 1: the coins of its kind feed it (see score_counter.h).
#include "adventure/items/score_counter.h"

namespace game {

class ScoreManager : public ScoreCounter<ScoreManager> {};

}  // namespace game

#pragma once
// Health2: an empty behaviour that scenes may carry.
#include "engine.h"

namespace game {

class Health2 : public engine::Behaviour {};

}  // namespace game

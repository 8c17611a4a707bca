#pragma once
// targ2: a marker without fields or actions.
#include "engine.h"

namespace game {

class targ2 : public engine::Behaviour {};

}  // namespace game

#pragma once
// moob: marks its object; it does nothing.
#include "engine.h"

namespace game {

class moob : public engine::Behaviour {};

}  // namespace game

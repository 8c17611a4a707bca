#include "adventure/weapons/targ2.h"

namespace game {

REFLECT(targ2) {}

}  // namespace game

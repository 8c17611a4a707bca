#include "adventure/creatures/moob.h"

namespace game {

REFLECT(moob) {}

}  // namespace game

#include "adventure/hero/Health2.h"

namespace game {

REFLECT(Health2) {}

}  // namespace game

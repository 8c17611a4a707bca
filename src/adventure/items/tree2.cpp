/*
 * Registers the type with ChoppableTree as its base, adding no fields.
 */
#include "adventure/items/tree2.h"

namespace game {

REFLECT(tree2) { t.inherits<ChoppableTree>(); }

}  // namespace game

/*
 * Plays the wood sound for each chop and registers that field on top of ChoppableTree's.
 */
#include "adventure/items/tree.h"

#include "audio/sound_source.h"

namespace game {
using namespace engine;

void tree::chopSound() { wood->play(); }

REFLECT(tree) {
  t.inherits<ChoppableTree>();
  t.field("wood", &tree::wood);
}

}  // namespace game

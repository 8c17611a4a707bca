/*
 * Asks the world, on the first frame, to keep its object.
 */
#include "battle/match/DontDestroyOnLoad.h"

namespace game {

REFLECT(DontDestroyOnLoad) {}

void DontDestroyOnLoad::firstFrame() { world().keepAcrossLoads(object()); }

}  // namespace game

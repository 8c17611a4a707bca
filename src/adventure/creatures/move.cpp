/*
 * Runs the shared shuttle step at factor 1, so direction's length is the speed per second.
 */
#include "adventure/creatures/move.h"

#include "adventure/creatures/motion.h"

namespace game {
using namespace engine;

REFLECT(move) { t.field("direction", &move::direction).field("t", &move::t); }

void move::frame() { shuttleStep(transform(), t, direction, 1, time().delta()); }

}  // namespace game

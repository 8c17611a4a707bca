/*
 * Takes the offset once from the starting positions, replacing any earlier value, then reapplies
 * it each late frame.
 */
#include "adventure/hero/cam.h"

namespace game {
using namespace engine;

REFLECT(cam) { t.field("Player", &cam::Player).field("offset", &cam::offset); }

void cam::firstFrame() { offset = transform().position() - Player->transform.position(); }

void cam::lateFrame() { transform().setPosition(Player->transform.position() + offset); }

}  // namespace game

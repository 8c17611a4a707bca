#pragma once
// Where each fighter of the room stands when a round begins. A room holds up to four
// players and every one but the room master plays the second player's template, so
// several fighters can share player ID 1: each still needs a start point of its own, and
// every phone must pick the same one for it.
#include <vector>

#include "engine.h"

namespace game {

// The battle scene's fighters in start order: the first player's fighter (or nullptr
// when there is none), then every other fighter by its owner's actor number, which is
// the same on every phone.
std::vector<engine::SceneObject*> fightersInStartOrder(engine::World& world);

// The start point (0 first, 1 second, 2 third) of the fighter at place k of that order:
// the first three take a point each, a fourth shares the second's.
int startPointOf(int k);

}  // namespace game

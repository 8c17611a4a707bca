/*
 * Gathers the tagged fighters, holding slot 0 for player ID 0 and sorting the rest by owner, then
 * maps a place in that order to a start point.
 */
#include "battle/fighter/StartOrder.h"

#include <algorithm>

#include "battle/fighter/PlayerData.h"
#include "net/network_view.h"
#include "world/vocabulary.h"

namespace game {
using namespace engine;

std::vector<SceneObject*> fightersInStartOrder(World& world) {
  std::vector<SceneObject*> out(1, nullptr);
  for (SceneObject* o : world.findAllWithTag(tags::Player)) {
    auto* data = o->get<PlayerData>();
    if (!data) continue;  // only fighters carry the tag; anything else is left alone
    // Another fighter with ID 0 joins the sorted rest.
    if (data->playerID == 0 && !out[0]) out[0] = o;
    else out.push_back(o);
  }
  auto actor = [](SceneObject* o) {
    auto* view = o->get<net::NetworkView>();
    return view ? view->ownerActor() : 0;
  };
  std::stable_sort(out.begin() + 1, out.end(),
                   [&](SceneObject* a, SceneObject* b) { return actor(a) < actor(b); });
  return out;
}

// Place 3 gives 1 + 2 % 2 = 1.
int startPointOf(int k) { return k < 3 ? k : 1 + (k - 1) % 2; }

}  // namespace game

#pragma once
// What the world's own files share (world.cpp, routines.cpp, scene_switch.cpp); nothing
// outside core/ includes this.
#include <memory>
#include <string>
#include <vector>

#include "core/facility.h"
#include "core/world.h"

namespace engine {

class SceneLoad;
class SceneBuild;

// Sets the world whose frame is running on this thread, for as long as it lives.
struct CurrentWorld {
  World* previous;
  explicit CurrentWorld(World* w);
  ~CurrentWorld();
};

// Facilities may be added while they run (the first sound source of a world made in a
// contact): walk by position, and find our place again when the list has moved.
template <class Fn>
void eachFacility(const std::vector<std::unique_ptr<Facility>>& list, Fn&& fn) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    Facility* f = list[i].get();
    fn(*f);
    if (i < list.size() && list[i].get() == f) continue;
    for (std::size_t k = 0; k < list.size(); ++k)
      if (list[k].get() == f) {
        i = k;
        break;
      }
  }
}

struct World::PendingLoad {
  std::string name;  // scene name, or empty for a file path
  std::string path;
  std::shared_ptr<SceneLoad> background;
  // A parsed background scene being built, a slice a frame (assets/world_scenes.cpp).
  std::shared_ptr<SceneBuild> build;  // shared: dropped here without its type being known
};

}  // namespace engine

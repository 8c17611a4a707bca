#pragma once
// Fixes or frees the screen orientation once, as the scene chooses, on the first frame
// of its scene, and then removes its own object.
#include <cstdint>

#include "engine.h"

namespace game {

class OrientationSetter : public engine::Behaviour {
 public:
  enum class Orientation : std::int32_t { Any = 0, Portrait = 1, PortraitFixed = 2, Landscape = 3, LandscapeFixed = 4 };

  Orientation ScreenOrientation = Orientation::Any;

  void firstFrame() override;
};

}  // namespace game

#pragma once
// Camera: an orthographic view of the scene plane. Its transform's x and y are the
// centre of the view, its z is its depth (cameras draw from the lowest depth up).
// The main camera is the first live camera tagged "MainCamera", else the first camera
// (first in the order they were made).
#include <vector>

#include "core/component.h"
#include "core/math.h"

namespace engine {

class World;

class Camera : public Behaviour {
 public:
  float orthographicSize = 5;       // half the visible height, in scene units
  Color background{0.19f, 0.30f, 0.47f, 1};
  bool clear = true;                // fill the screen with the background first

  float depth() const;
  // Scene units per screen pixel on the current screen.
  float unitsPerPixel() const;
  // Screen pixels (top-left origin, y down) to a point on the scene plane (depth 0), and back.
  Vec3 screenToWorld(Vec2 screen) const;
  Vec2 worldToScreen(Vec3 world) const;

  // Cheap enough to ask every frame: the world keeps its cameras in a list of their own.
  static Camera* main(World& world);
  // The live, active cameras, in the order they were made.
  static void all(World& world, std::vector<Camera*>& out);

  void created() override;
};

}  // namespace engine

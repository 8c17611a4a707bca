#pragma once
// SpriteDrawer: draws one image (PNG or SVG under the assets folder) centred on its
// object, turned and scaled with it. Lower order draws first; equal orders keep the
// scene's order.
#include <string>

#include "core/component.h"
#include "core/math.h"

namespace engine {

class SpriteDrawer : public Behaviour {
 public:
  std::string image;         // "sprites/hero.svg"; empty draws a plain rectangle in tint
  Color tint{1, 1, 1, 1};
  bool flipX = false;
  bool flipY = false;
  int order = 0;
  // In scene units; (0, 0) takes the image's own size at pixelsPerUnit.
  Vec2 size{0, 0};
  float pixelsPerUnit = 100;
};

}  // namespace engine

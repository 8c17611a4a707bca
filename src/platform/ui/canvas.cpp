#include "ui/canvas.h"

#include <cmath>

#include "core/world.h"
#include "reflect/reflect.h"
#include "render/screen.h"

namespace engine {

REFLECT_ENUM(CanvasSpace, {"Screen", 0}, {"Scene", 1});

REFLECT(Canvas) {
  t.field("space", &Canvas::space)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("sortOrder", &Canvas::sortOrder)
      .field("fitInside", &Canvas::fitInside);
}

float Canvas::scaleFactor() const {
  if (space == CanvasSpace::Scene) return 1;
  auto& s = screen(world());
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  // A mix of the two ratios in log space, so that halfway between a screen twice as wide
  // and one twice as tall comes out at 1.
  float byW = std::log2(s.width() / referenceResolution.x);
  float byH = std::log2(s.height() / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  float mixed = byW + (byH - byW) * m;
  if (fitInside) mixed = std::min(mixed, std::min(byW, byH));
  return std::exp2(mixed);
}

Vec2 Canvas::canvasSize() const {
  auto& s = screen(world());
  float k = scaleFactor();
  return {s.width() / k, s.height() / k};
}

}  // namespace engine

#include "adventure/creatures/circle.h"

#include <cmath>

namespace game {
using namespace engine;

REFLECT(circle) {
  t.field("center", &circle::center).field("radius", &circle::radius).field("angularSpeed", &circle::angularSpeed);
  t.field("positionX", &circle::positionX).field("positionY", &circle::positionY).field("angle", &circle::angle);
}

// radius shifts the orbit's centre rather than widening it, so the object runs on a
// unit circle about (center + radius, center + radius). The angle is in radians yet
// restarts at 360: every 360 / angularSpeed seconds the object jumps along its orbit.
void circle::frame() {
  Vec3 c = center->transform.position();
  positionX = c.x + std::cos(angle) + radius;
  positionY = c.y + std::sin(angle) + radius;
  transform().setPosition({positionX, positionY, 0});
  angle += time().delta() * angularSpeed;
  if (angle >= 360) angle = 0;
}

}  // namespace game

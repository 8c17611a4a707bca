#pragma once
// How the computer player finds its way across an arena: round what hurts it and round
// the portals that would carry it off, straight on where nothing is in the way.
#include <vector>

#include "engine.h"

namespace game {

// Something to keep clear of: a circle round its middle.
struct BotObstacle {
  engine::Vec2 at{0, 0};
  float radius = 0;
};

// The direction to go now to reach `goal` from `from`, keeping at least `clearance`
// between the fighter's middle and every obstacle's circle. Inside a circle it steps
// straight out; a circle across the straight way is passed on its nearer side. A goal
// inside a circle is approached only to the circle's edge (the direction is zero there).
engine::Vec2 botSteer(engine::Vec2 from, engine::Vec2 goal, const std::vector<BotObstacle>& obstacles,
                      float clearance);

// Whether a point lies inside an obstacle's circle widened by `clearance`.
bool botBlocked(engine::Vec2 p, const std::vector<BotObstacle>& obstacles, float clearance);

}  // namespace game

#pragma once
// Small moves shared by the adventure's creatures: stepping toward a point on the
// scene's plane, the 20-second to-and-fro clock of the walkers and the patrol around a marker.
#include "engine.h"

namespace game {

// Moves `from` toward `to` by at most maxDistance without passing it. The result lies
// on the scene's plane (depth 0): creatures that set their position this way lose depth.
inline engine::Vec3 moveTowards2D(engine::Vec3 from, engine::Vec3 to, float maxDistance) {
  engine::Vec2 a = from.xy(), d = to.xy() - a;
  float len = d.length();
  if (len <= maxDistance || len == 0) return engine::Vec3(to.xy());
  return engine::Vec3(a + d * (maxDistance / len));
}

// One frame of the walkers' shuttle clock: forward along direction * k while the clock
// is below 10 s, back from 10 s on, and the clock restarts once it passes 20 s.
// Returns true when this frame moved forward (the sprite flip follows that half).
inline bool shuttleStep(engine::Transform& tr, float& t, engine::Vec2 direction, float k, float dt) {
  t += dt;
  bool forward = t < 10;
  engine::Vec2 step = (forward ? direction : -direction) * (k * dt);
  tr.translate(engine::Vec3(step.x, step.y, 0));
  if (t > 20) t = 0;
  return forward;
}

// One frame of a patrol around a marker at x: the flag turns false past marker + reach and
// true past marker - reach, then the object steps stepWhenTrue along x while the flag is
// true and the same amount the other way while it is false. The result lies at depth 0.
inline void patrolStep(engine::Transform& tr, float marker, float reach, bool& moveingRight, float stepWhenTrue) {
  engine::Vec3 p = tr.position();
  if (p.x > marker + reach) moveingRight = false;
  else if (p.x < marker - reach) moveingRight = true;
  tr.setPosition({moveingRight ? p.x + stepWhenTrue : p.x - stepWhenTrue, p.y, 0});
}

}  // namespace game

#include "battle/match/BattleBotPath.h"

#include <cmath>

namespace game {
using namespace engine;

namespace {
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
}  // namespace

bool botBlocked(Vec2 p, const std::vector<BotObstacle>& obstacles, float clearance) {
  for (const auto& o : obstacles)
    if ((p - o.at).length() < o.radius + clearance) return true;
  return false;
}

Vec2 botSteer(Vec2 from, Vec2 goal, const std::vector<BotObstacle>& obstacles, float clearance) {
  // A goal inside a circle (a weapon on the spikes, the other fighter in the poison)
  // moves out to the circle's edge on this side.
  for (const auto& o : obstacles) {
    const Vec2 out = goal - o.at;
    const float r = o.radius + clearance;
    if (out.length() >= r) continue;
    const Vec2 toFrom = from - o.at;
    const float d = toFrom.length();
    if (d >= r) goal = o.at + toFrom * (r / d);
  }
  // Inside a circle: out the shortest way first, nothing else matters.
  for (const auto& o : obstacles) {
    const Vec2 away = from - o.at;
    const float d = away.length();
    if (d < o.radius + clearance) {
      // A goal in the same circle is as near as it gets.
      if ((goal - o.at).length() < o.radius + clearance) return {0, 0};
      return d > 1e-4f ? away * (1 / d) : Vec2{1, 0};
    }
  }
  const Vec2 way = goal - from;
  const float len = way.length();
  if (len < 1e-4f) return {0, 0};
  const Vec2 along = way * (1 / len);
  // The first circle the straight way runs into.
  const BotObstacle* first = nullptr;
  float firstAt = 1e30f;
  for (const auto& o : obstacles) {
    const float t = dot(o.at - from, along);
    if (t <= 0 || t - o.radius - clearance > len) continue;  // behind, or beyond the goal
    const float side = std::abs(cross(along, o.at - from));
    if (side >= o.radius + clearance) continue;  // the way passes it by
    if (t < firstAt) firstAt = t, first = &o;
  }
  if (!first) return along;
  // Head for a point beside the circle, on the side the way already leans to.
  const Vec2 normal{-along.y, along.x};
  const float lean = cross(along, first->at - from) > 0 ? -1.f : 1.f;
  const Vec2 beside = first->at + normal * (lean * (first->radius + clearance * 1.5f));
  const Vec2 to = beside - from;
  const float toLen = to.length();
  return toLen > 1e-4f ? to * (1 / toLen) : normal * lean;
}

}  // namespace game

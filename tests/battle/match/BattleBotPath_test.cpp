// The computer player's way across an arena, on its own: straight on a clear way, round a
// hazard across it, out of one it stands in, and no nearer than the edge of one that
// holds its goal.
#include "battle/match/BattleBotPath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
using engine::Vec2;
using game::BotObstacle;
using game::botSteer;

TEST(BattleBotPath, SteersRoundWhatIsInTheWay) {
  const std::vector<BotObstacle> spikes{{{0, 0}, 1.0f}};
  const float clearance = 0.5f;
  struct Case {
    const char* what;
    Vec2 from, goal;
    Vec2 expect;  // a direction (unit), or zero
  } cases[] = {
      {"a clear way goes straight", {-5, 3}, {5, 3}, {1, 0}},
      {"inside the circle it steps straight out", {0.5f, 0}, {5, 0}, {1, 0}},
      {"a goal in the circle is as near as it gets from its edge", {0, 1.5f}, {0, 0.2f}, {0, 0}},
  };
  for (const auto& c : cases) {
    const Vec2 d = botSteer(c.from, c.goal, spikes, clearance);
    EXPECT_NEAR(d.x, c.expect.x, 1e-4) << c.what;
    EXPECT_NEAR(d.y, c.expect.y, 1e-4) << c.what;
  }
  // Across the way, slightly below the line: the way passes above, never through.
  const Vec2 from{-5, 0.2f}, goal{5, 0.2f};
  Vec2 at = from;
  float closest = 1e9f;
  for (int step = 0; step < 400 && (goal - at).length() > 0.1f; ++step) {
    at = at + botSteer(at, goal, spikes, clearance) * 0.05f;
    closest = std::min(closest, at.length());
  }
  EXPECT_LT((goal - at).length(), 0.2f) << "it gets there";
  EXPECT_GE(closest, 1.0f + clearance - 0.06f) << "never inside the berth";
}

TEST(BattleBotPath, AGoalInsideACircleIsMetAtItsEdge) {
  const std::vector<BotObstacle> poison{{{0, 0}, 1.0f}};
  Vec2 at{-6, 0};
  for (int step = 0; step < 400; ++step) at = at + botSteer(at, {0.3f, 0}, poison, 0.5f) * 0.05f;
  EXPECT_NEAR(at.length(), 1.5f, 0.06f);
  EXPECT_LT(at.x, 0) << "on the side it came from";
}

}  // namespace
